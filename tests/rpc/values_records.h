// Record classes of the value-model tests, declared the way the server's interface tables are.
#pragma once

#include "rpc/values/vel_rpcitem.h"

enum class TTestLockState : uint8_t { lsNone, lsUnlocked, lsLocked };
VEL_RPC_ENUM(TTestLockState, lsLocked)

enum class TTestFlag : uint8_t { tfMail, tfNote, tfPhone, tfFile };
VEL_RPC_ENUM(TTestFlag, tfFile)
using TTestFlags = TVelSet<TTestFlag>;

// The shape of the server's lock record.
class TTestLockData : public TVelRpcItem {
 public:
  TTestLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TTestLockData, TVelRpcItem)
};
inline VEL_RPC_FIELDS(TTestLockData, VEL_FIELD(LockState), VEL_FIELD(UserRef), VEL_FIELD(UserName))

    class TTestAddress : public TVelRpcItem {
 public:
  std::string Text;
  int32_t ContactRef = 0;
  VEL_RPC_RECORD(TTestAddress, TVelRpcItem)
};
inline VEL_RPC_FIELDS(TTestAddress, VEL_FIELD(Text), VEL_FIELD(ContactRef))

    // Same number of fields as TTestAddress, other names and order of kinds.
    class TTestPair : public TVelRpcItem {
 public:
  std::string Label;
  int32_t Number = 0;
  VEL_RPC_RECORD(TTestPair, TVelRpcItem)
};
inline VEL_RPC_FIELDS(TTestPair, VEL_FIELD(Label), VEL_FIELD(Number))

    // A record derived from another lists only its own fields.
    class TTestContactAddress : public TTestAddress {
 public:
  bool Primary = false;
  VEL_RPC_RECORD(TTestContactAddress, TTestAddress)
};
inline VEL_RPC_FIELDS(TTestContactAddress, VEL_FIELD(Primary))

    class TTestAddressList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TTestAddressList, TTestAddress)
};

// Every kind of field.
class TTestRecord : public TVelRpcItem {
 public:
  int32_t ID = 0;
  std::string Subject;
  bool Done = false;
  TTestLockState State{};
  TTestFlags Flags;
  double Amount = 0;
  TDateTime Created;
  int64_t Size = 0;
  TVelRpcBinary Data;
  TVelNested<TVelRpcIntegerArray> Numbers;
  TVelNested<TVelRpcStringArray> Tags;
  TVelNested<TTestAddress> From;
  TVelNested<TTestAddressList> Recipients;
  std::string Body;
  VEL_RPC_RECORD(TTestRecord, TVelRpcItem)
};
inline VEL_RPC_FIELDS(TTestRecord, VEL_FIELD(ID), VEL_FIELD(Subject), VEL_FIELD(Done),
                      VEL_FIELD(State), VEL_FIELD(Flags), VEL_FIELD(Amount), VEL_FIELD(Created),
                      VEL_FIELD(Size), VEL_FIELD(Data), VEL_FIELD(Numbers), VEL_FIELD(Tags),
                      VEL_FIELD(From), VEL_FIELD(Recipients), VEL_FIELD_NAMED(Body, "Body Text"))

    // Not creatable: nests its own class.
    class TTestSelfNested : public TVelRpcItem {
 public:
  int32_t ID = 0;
  TVelNested<TTestSelfNested> Parent;
  VEL_RPC_RECORD(TTestSelfNested, TVelRpcItem)
};
inline VEL_RPC_FIELDS(TTestSelfNested, VEL_FIELD(ID), VEL_FIELD(Parent))

    // Not creatable either: nests a class derived from its own.
    class TTestBaseNestsDerived : public TVelRpcItem {
 public:
  VEL_RPC_RECORD(TTestBaseNestsDerived, TVelRpcItem)
};
class TTestDerivedNested : public TTestBaseNestsDerived {
 public:
  TVelNested<TTestDerivedNested> Child;
  VEL_RPC_RECORD(TTestDerivedNested, TTestBaseNestsDerived)
};
inline VEL_RPC_FIELDS(TTestBaseNestsDerived) inline VEL_RPC_FIELDS(TTestDerivedNested,
                                                                   VEL_FIELD(Child))

    // Parameter blocks: a call with a record parameter and an Integer result, one with a nested
    // result, one without result, one without parameters.
    class TTestItems_New : public TVelRpcParameters {
 public:
  TVelNested<TTestRecord> Item;
  bool Notify = false;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TTestItems_New)
};
inline VEL_RPC_FIELDS(TTestItems_New, VEL_FIELD(Item), VEL_FIELD(Notify), VEL_FIELD(Return))

    class TTestItems_Get : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TTestRecord> Return;
  VEL_RPC_PARAMS(TTestItems_Get)
};
inline VEL_RPC_FIELDS(TTestItems_Get, VEL_FIELD(ID), VEL_FIELD(Return))

    class TTestGroups_Lock : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  VEL_RPC_PARAMS(TTestGroups_Lock)
};
inline VEL_RPC_FIELDS(TTestGroups_Lock, VEL_FIELD(ID))

    class TTestUsers_GetUserInfo : public TVelRpcParameters {
 public:
  TVelNested<TTestLockData> Return;
  VEL_RPC_PARAMS(TTestUsers_GetUserInfo)
};
inline VEL_RPC_FIELDS(TTestUsers_GetUserInfo, VEL_FIELD(Return))

    // Same field count as TTestLockData with an Integer where the enumeration stands.
    class TTestLockRaw : public TVelRpcItem {
 public:
  int32_t LockState = 0;
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TTestLockRaw, TVelRpcItem)
};
inline VEL_RPC_FIELDS(TTestLockRaw, VEL_FIELD(LockState), VEL_FIELD(UserRef), VEL_FIELD(UserName))

    // Same field count as TTestAddress with the kinds swapped.
    class TTestSwapped : public TVelRpcItem {
 public:
  int32_t Number = 0;
  std::string Label;
  VEL_RPC_RECORD(TTestSwapped, TVelRpcItem)
};
inline VEL_RPC_FIELDS(TTestSwapped, VEL_FIELD(Number), VEL_FIELD(Label))

    // An incoming payload (mode 1) whose fields are the event's values.
    class TTestItemChanged : public TVelRpcParameters {
 public:
  int32_t ItemRef = 0;
  TVelNested<TTestLockData> Lock;
  VEL_RPC_PARAMS(TTestItemChanged)
};
inline VEL_RPC_FIELDS(TTestItemChanged, VEL_FIELD(ItemRef), VEL_FIELD(Lock))

    // A call with scalar and array parameters and no result.
    class TTestMixed_Put : public TVelRpcParameters {
 public:
  TDateTime When;
  double Amount = 0;
  TVelNested<TVelRpcStringArray> Names;
  TVelRpcBinary Data;
  std::string Text;
  int64_t Count = 0;
  TTestFlags Flags;
  VEL_RPC_PARAMS(TTestMixed_Put)
};
inline VEL_RPC_FIELDS(TTestMixed_Put, VEL_FIELD(When), VEL_FIELD(Amount), VEL_FIELD(Names),
                      VEL_FIELD(Data), VEL_FIELD(Text), VEL_FIELD(Count), VEL_FIELD(Flags))

    // Two classes that nest each other.
    class TTestCircleB;
class TTestCircleA : public TVelRpcItem {
 public:
  TVelNested<TTestCircleB> B;
  VEL_RPC_RECORD(TTestCircleA, TVelRpcItem)
};
class TTestCircleB : public TVelRpcItem {
 public:
  TVelNested<TTestCircleA> A;
  VEL_RPC_RECORD(TTestCircleB, TVelRpcItem)
};
inline VEL_RPC_FIELDS(TTestCircleA, VEL_FIELD(B)) inline VEL_RPC_FIELDS(TTestCircleB, VEL_FIELD(A))
