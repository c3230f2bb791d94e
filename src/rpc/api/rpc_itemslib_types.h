// Records, lists, enumerations and parameter blocks of the server's items library.
//
// Naming scheme of all server interface libraries (rpc_*lib_types.h): every library declares its
// own types, as the server does, and same names mean different things in different libraries (two
// shapes of TRpcItemFormat, four TRpcWorkSpace enumerations, one TRpcLockData per library). So each
// unit pair lives in a namespace named after the unit, rpc_itemslib, rpc_userslib, rpc_groupslib,
// ..., and callers always name the library: rpc_itemslib::TRpcDetailedItem.
//
// The field tables (the .cpp) are the wire contract: the binary form carries no names, so the order
// of every table must match the server field by field.
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_itemslib {

// Scoped enumerations are numbered from 0 in declaration order, so isOpen is 0 and isRejected is
// 7. Inserting or reordering a value shifts every later number the server sees, and a field
// initialised with {} holds the first value.
enum class TRpcItemState : uint8_t {
  isOpen,
  isNew,
  isQuestion,
  isAnswer,
  isDone,
  isForward,
  isDraft,
  isRejected
};
// ikEmail is 0 and ikFile is 9. The group signature record lists its ten refs in this order, while
// TRpcItemProperties uses a different order, with Appointment first.
enum class TRpcItemKind : uint8_t {
  ikEmail,
  ikFax,
  ikLetter,
  ikMessage,
  ikCall,
  ikAppointment,
  ikTask,
  ikNote,
  ikContact,
  ikFile
};
// ipLowest is 0, so an item built without setting Priority goes out as ipLowest, not ipNormal (2).
enum class TRpcItemPriority : uint8_t { ipLowest, ipLow, ipNormal, ipHigh, ipHighest };
// There are seventeen values, ifRead 0 to ifCampaign 16; they are used as members of the
// TRpcItemFlags set rather than stored alone.
enum class TRpcItemFlag : uint8_t {
  ifRead,
  ifDeleted,
  ifEscalated,
  ifSpam,
  ifFailure,
  ifWaiting,
  ifUnsent,
  ifAttachment,
  ifWholeday,
  ifRecurrence,
  ifUnclassifiable,
  ifProtocol,
  ifRemarks,
  ifUseHtml,
  ifEml,
  ifDeliveryNotification,
  ifCampaign
};
// ieaiGroup 0 to ieaiUserField 6 are the members of TRpcItemExcludesAi.
enum class TRpcItemExcludeAi : uint8_t {
  ieaiGroup,
  ieaiUser,
  ieaiTopic,
  ieaiColor,
  ieaiTextblock,
  ieaiDocumentType,
  ieaiUserField
};
// Value-initialised LockState fields start at lsUnlocked (0).
enum class TRpcLockState : uint8_t { lsUnlocked, lsModified, lsLocked };
// clkEmail is 0 and clkMessage is 5. Because clkMessage is 5 while ikMessage is 3, a link kind
// cannot be turned into an item kind by its number.
enum class TRpcComLinkKind : uint8_t {
  clkEmail,
  clkFax,
  clkLetter,
  clkPhone,
  clkMobile,
  clkMessage
};
// clcNone (0) is the value a freshly built TRpcComLinkItem carries.
enum class TRpcComLinkCategory : uint8_t {
  clcNone,
  clcBusiness,
  clcPrivate,
  clcInvoice,
  clcSupplier
};
// Weeks start on Sunday here, with dtSunday 4 to dtSaturday 10, while TRpcOccurDay starts on
// Monday at 0. No single offset maps one to the other: dtMonday is 5 but odMonday is 0, and
// dtSunday is 4 but odSunday is 6.
enum class TRpcDayType : uint8_t {
  dtDay,
  dtEveryday,
  dtWeekday,
  dtWeekendday,
  dtSunday,
  dtMonday,
  dtTuesday,
  dtWednesday,
  dtThursday,
  dtFriday,
  dtSaturday
};
// odMonday 0 to odSunday 6 are the members of TRpcOccurDays.
enum class TRpcOccurDay : uint8_t {
  odMonday,
  odTuesday,
  odWednesday,
  odThursday,
  odFriday,
  odSaturday,
  odSunday
};
enum class TRpcRecurrenceType : uint8_t { rtDaily, rtWeekly, rtMonthly, rtYearly };
enum class TRpcAppointmentShowAs : uint8_t { asaFree, asaTentative, asaBusy, asaOutOfOffice };
// csNone here and csUnknown in TRpcCallState share the cs prefix. Both being scoped keeps them
// apart, so each must be named with its type.
enum class TRpcContactSex : uint8_t { csNone, csMale, csFemale, csDiverse };
enum class TRpcMessageState : uint8_t { msNone, msSent, msReceived, msRead, msError };
enum class TRpcTaskProgress : uint8_t { tpOpen, tpInProgress, tpDone, tpWaiting, tpSuspended };
enum class TRpcCallState : uint8_t { csUnknown, csCalled, csUnavailable, csBusy };
enum class TRpcUserFieldVisible : uint8_t { ufvNo, ufvYes, ufvConditional };
// ufdtString is 0 and ufdtList is 8.
enum class TRpcUserFieldDataType : uint8_t {
  ufdtString,
  ufdtInteger,
  ufdtInt64,
  ufdtBoolean,
  ufdtDateTime,
  ufdtFloat,
  ufdtBlob,
  ufdtCurrency,
  ufdtList
};

using TRpcItemFlags = TVelSet<TRpcItemFlag>;
using TRpcItemExcludesAi = TVelSet<TRpcItemExcludeAi>;
using TRpcOccurDays = TVelSet<TRpcOccurDay>;

}  // namespace rpc_itemslib

// Each of these registrations names its enumeration's last value, so a value appended to an
// enumeration has to replace the argument on its line here.
VEL_RPC_ENUM(rpc_itemslib::TRpcItemState, isRejected)
VEL_RPC_ENUM(rpc_itemslib::TRpcItemKind, ikFile)
VEL_RPC_ENUM(rpc_itemslib::TRpcItemPriority, ipHighest)
VEL_RPC_ENUM(rpc_itemslib::TRpcItemFlag, ifCampaign)
VEL_RPC_ENUM(rpc_itemslib::TRpcItemExcludeAi, ieaiUserField)
VEL_RPC_ENUM(rpc_itemslib::TRpcLockState, lsLocked)
VEL_RPC_ENUM(rpc_itemslib::TRpcComLinkKind, clkMessage)
VEL_RPC_ENUM(rpc_itemslib::TRpcComLinkCategory, clcSupplier)
VEL_RPC_ENUM(rpc_itemslib::TRpcDayType, dtSaturday)
VEL_RPC_ENUM(rpc_itemslib::TRpcOccurDay, odSunday)
VEL_RPC_ENUM(rpc_itemslib::TRpcRecurrenceType, rtYearly)
VEL_RPC_ENUM(rpc_itemslib::TRpcAppointmentShowAs, asaOutOfOffice)
VEL_RPC_ENUM(rpc_itemslib::TRpcContactSex, csDiverse)
VEL_RPC_ENUM(rpc_itemslib::TRpcMessageState, msError)
VEL_RPC_ENUM(rpc_itemslib::TRpcTaskProgress, tpSuspended)
VEL_RPC_ENUM(rpc_itemslib::TRpcCallState, csBusy)
VEL_RPC_ENUM(rpc_itemslib::TRpcUserFieldVisible, ufvConditional)
VEL_RPC_ENUM(rpc_itemslib::TRpcUserFieldDataType, ufdtList)

namespace rpc_itemslib {

// A single address is free text plus a contact ID. It is used alone for From and EnvelopeTo and as
// the element of TRpcAddressList.
class TRpcAddressItem : public TVelRpcItem {
 public:
  std::string Text;
  int32_t ContactRef = 0;
  VEL_RPC_RECORD(TRpcAddressItem, TVelRpcItem)
};

// Lists have no VEL_RPC_FIELDS table of their own in rpc_itemslib_types.cpp; only their element
// records have one.
class TRpcAddressList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcAddressList, TRpcAddressItem)
};

// Size is an int32 here, while TRpcServerInfo uses int64 for its sizes.
class TRpcAttachmentItem : public TVelRpcItem {
 public:
  int32_t ID = 0;
  std::string Name;
  int32_t Size = 0;
  int32_t Revision = 0;
  int32_t RevGroup = 0;
  int32_t UserRef = 0;
  std::string UserName;
  std::string ContentID;
  std::string ContentType;
  TDateTime Created;
  VEL_RPC_RECORD(TRpcAttachmentItem, TVelRpcItem)
};

class TRpcAttachmentList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcAttachmentList, TRpcAttachmentItem)
};

class TRpcComLinkItem : public TVelRpcItem {
 public:
  int32_t ItemRef = 0;
  TRpcComLinkKind Kind{};
  TRpcComLinkCategory Category{};
  bool Preferred = false;
  std::string Text;
  double Relevance = 0;
  bool Mru = false;
  VEL_RPC_RECORD(TRpcComLinkItem, TVelRpcItem)
};

class TRpcComLinkList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcComLinkList, TRpcComLinkItem)
};

// DayType holds one value while OccurDays is a set of any number of TRpcOccurDay values. Their
// weekday numbering differs, as shown at TRpcDayType.
class TRpcRecurrenceItem : public TVelRpcItem {
 public:
  int32_t ID = 0;
  int32_t Count = 0;
  int32_t DayNumber = 0;
  TRpcDayType DayType{};
  TRpcOccurDays OccurDays;
  TRpcRecurrenceType Recurrence{};
  int32_t Periodicity = 0;
  VEL_RPC_RECORD(TRpcRecurrenceItem, TVelRpcItem)
};

// Used for both the history (Protocol) and the remarks of an item.
class TRpcProtocolItem : public TVelRpcItem {
 public:
  TDateTime Date;
  int32_t UserRef = 0;
  std::string UserName;
  std::string RuleName;
  std::string Text;
  VEL_RPC_RECORD(TRpcProtocolItem, TVelRpcItem)
};

class TRpcProtocolList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcProtocolList, TRpcProtocolItem)
};

class TRpcVariableItem : public TVelRpcItem {
 public:
  std::string Name;
  std::string Data;
  VEL_RPC_RECORD(TRpcVariableItem, TVelRpcItem)
};

class TRpcVariableList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcVariableList, TRpcVariableItem)
};

// These are the elements of ReadingUsers; do not confuse them with the plain integer array
// ReadUsers on TRpcDetailedItem.
class TRpcReadingUser : public TVelRpcItem {
 public:
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcReadingUser, TVelRpcItem)
};

class TRpcReadingUserList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcReadingUserList, TRpcReadingUser)
};

class TRpcLockData : public TVelRpcItem {
 public:
  TRpcLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcLockData, TVelRpcItem)
};

// Every value and rule here travels as a string, so it is DataType, not the C++ type, that tells
// what Value holds.
class TRpcUserFieldItem : public TVelRpcItem {
 public:
  int32_t FieldRef = 0;
  std::string Name;
  std::string Description;
  TRpcUserFieldVisible Visible{};
  std::string Condition;
  bool Highlight = false;
  bool ReadOnly = false;
  TRpcUserFieldDataType DataType{};
  std::string Validation;
  std::string Values;
  std::string Regex;
  std::string DisplayFormat;
  std::string Value;
  VEL_RPC_RECORD(TRpcUserFieldItem, TVelRpcItem)
};

class TRpcUserFieldList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcUserFieldList, TRpcUserFieldItem)
};

// EditorData and ViewData recur as binaries in most property records; TRpcFileProperties has only
// ViewData.
class TRpcAppointmentProperties : public TVelRpcItem {
 public:
  std::string Location;
  TRpcAppointmentShowAs ShowAs{};
  TVelRpcBinary EditorData;
  TVelRpcBinary ViewData;
  VEL_RPC_RECORD(TRpcAppointmentProperties, TVelRpcItem)
};

class TRpcContactProperties : public TVelRpcItem {
 public:
  std::string Salutation;
  std::string Title;
  std::string Firstname;
  std::string Secondname;
  std::string Lastname;
  std::string Callname;
  std::string Company;
  TDateTime Birthday;
  std::string Url;
  TRpcContactSex Sex{};
  TVelRpcBinary Picture;
  TVelRpcBinary EditorData;
  TVelRpcBinary ViewData;
  TVelNested<TRpcComLinkList> ComLinks;
  VEL_RPC_RECORD(TRpcContactProperties, TVelRpcItem)
};

// EnvelopeTo is one address, while CC, BCC and ReplyTo are lists.
class TRpcEmailProperties : public TVelRpcItem {
 public:
  std::string Header;
  std::string MessageID;
  TVelRpcBinary EditorData;
  TVelRpcBinary ViewData;
  TVelNested<TRpcAddressItem> EnvelopeTo;
  TVelNested<TRpcAddressList> CC;
  TVelNested<TRpcAddressList> BCC;
  TVelNested<TRpcAddressList> ReplyTo;
  VEL_RPC_RECORD(TRpcEmailProperties, TVelRpcItem)
};

class TRpcFaxProperties : public TVelRpcItem {
 public:
  std::string Header;
  TVelRpcBinary EditorData;
  TVelRpcBinary ViewData;
  VEL_RPC_RECORD(TRpcFaxProperties, TVelRpcItem)
};

class TRpcLetterProperties : public TVelRpcItem {
 public:
  std::string Header;
  TVelRpcBinary EditorData;
  TVelRpcBinary ViewData;
  VEL_RPC_RECORD(TRpcLetterProperties, TVelRpcItem)
};

class TRpcNoteProperties : public TVelRpcItem {
 public:
  TVelRpcBinary EditorData;
  TVelRpcBinary ViewData;
  VEL_RPC_RECORD(TRpcNoteProperties, TVelRpcItem)
};

class TRpcMessageProperties : public TVelRpcItem {
 public:
  std::string MessageID;
  TVelRpcBinary EditorData;
  TVelRpcBinary ViewData;
  TRpcMessageState State{};
  VEL_RPC_RECORD(TRpcMessageProperties, TVelRpcItem)
};

// Progress, Percent and Done are separate fields, and nothing in this code keeps them in
// agreement.
class TRpcTaskProperties : public TVelRpcItem {
 public:
  TRpcTaskProgress Progress{};
  int32_t Percent = 0;
  TDateTime Done;
  TVelRpcBinary EditorData;
  TVelRpcBinary ViewData;
  VEL_RPC_RECORD(TRpcTaskProperties, TVelRpcItem)
};

class TRpcCallProperties : public TVelRpcItem {
 public:
  TRpcCallState State{};
  TVelRpcBinary EditorData;
  TVelRpcBinary ViewData;
  VEL_RPC_RECORD(TRpcCallProperties, TVelRpcItem)
};

class TRpcFileProperties : public TVelRpcItem {
 public:
  TVelRpcBinary ViewData;
  VEL_RPC_RECORD(TRpcFileProperties, TVelRpcItem)
};

// One record per item kind; all of them travel with every item, whatever its Kind.
class TRpcItemProperties : public TVelRpcItem {
 public:
  // The order here, Appointment first and Files last, follows the table, not TRpcItemKind, where
  // ikEmail is 0.
  TVelNested<TRpcAppointmentProperties> Appointment;
  TVelNested<TRpcContactProperties> Contact;
  TVelNested<TRpcEmailProperties> Email;
  TVelNested<TRpcFaxProperties> Fax;
  TVelNested<TRpcLetterProperties> Letter;
  TVelNested<TRpcNoteProperties> Note;
  TVelNested<TRpcMessageProperties> Message;
  TVelNested<TRpcTaskProperties> Task;
  TVelNested<TRpcCallProperties> Call;
  TVelNested<TRpcFileProperties> Files;
  VEL_RPC_RECORD(TRpcItemProperties, TVelRpcItem)
};

// Declaration order matches the TRpcDetailedItem table field for field. A new field goes into both
// at the same position, or every later field on the wire lines up with the wrong member.
class TRpcDetailedItem : public TVelRpcItem {
 public:
  int32_t ID = 0;
  int32_t RefID = 0;
  int32_t GroupRef = 0;
  std::string GroupName;
  std::string GroupPath;
  bool GroupForceTopic = false;
  int32_t GroupPrevRef = 0;
  int32_t UserRef = 0;
  std::string UserName;
  int32_t UserPrevRef = 0;
  int32_t TopicRef = 0;
  std::string TopicName;
  std::string TopicPath;
  int32_t TopicPrevRef = 0;
  int32_t ColorRef = 0;
  int32_t ColorCode = 0;
  std::string ColorName;
  int32_t ColorPrevRef = 0;
  int32_t TemplateRef = 0;
  std::string TemplateName;
  int32_t TextBlockRef = 0;
  std::string TextBlockName;
  std::string TextBlockPath;
  // With {} these start as isOpen, ikEmail, ikEmail and ipLowest, the zero values.
  TRpcItemState State{};
  TRpcItemKind Kind{};
  TRpcItemKind PreviousKind{};
  TRpcItemPriority Priority{};
  TRpcItemFlags Flags;
  // Classified, RemindUsers, ReadUsers and Rules are bare integer arrays, whereas ReadingUsers is
  // a list of records with names.
  TVelNested<TVelRpcIntegerArray> Classified;
  // From holds one address, and Recipients holds any number.
  TVelNested<TRpcAddressItem> From;
  TVelNested<TRpcAddressList> Recipients;
  std::string Subject;
  std::string Number;
  int32_t Size = 0;
  TDateTime StartDate;
  TDateTime EndDate;
  TDateTime Remind;
  TDateTime NextWorkflow;
  TVelNested<TRpcReadingUserList> ReadingUsers;
  TVelNested<TRpcLockData> LockData;
  TDateTime Created;
  TDateTime Modified;
  // Protocol and Remarks share one list type, so only the field position tells them apart on the
  // wire.
  TVelNested<TRpcProtocolList> Protocol;
  TVelNested<TRpcProtocolList> Remarks;
  TVelNested<TRpcAttachmentList> Attachments;
  TVelNested<TRpcRecurrenceItem> Recurrence;
  TVelNested<TRpcItemProperties> Properties;
  TVelNested<TRpcUserFieldList> UserFields;
  TVelNested<TVelRpcIntegerArray> RemindUsers;
  TVelNested<TVelRpcIntegerArray> ReadUsers;
  TVelNested<TVelRpcIntegerArray> Rules;
  TVelNested<TRpcVariableList> Variables;
  int32_t Pop3Ref = 0;
  TRpcItemExcludesAi ExcludesAi;
  VEL_RPC_RECORD(TRpcDetailedItem, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcItemsNew : public TVelRpcParameters {
 public:
  // TRpcItemsImport repeats these three members with the same names and order. SendItem in
  // rpc_itemslib_intf.cpp uses both blocks through one template, so renaming a member in one block
  // breaks it.
  TVelNested<TRpcDetailedItem> Item;
  bool CreateLocked = false;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcItemsNew)
};

class TRpcItemsImport : public TVelRpcParameters {
 public:
  TVelNested<TRpcDetailedItem> Item;
  bool CreateLocked = false;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcItemsImport)
};

class TRpcItemsUnlock : public TVelRpcParameters {
 public:
  // Unlock sends this block through VelRpcCallWithId with just the ID.
  int32_t ID = 0;
  VEL_RPC_PARAMS(TRpcItemsUnlock)
};

class TRpcItemsLockStateChanged : public TVelRpcParameters {
 public:
  // IDs is an array, so one lock state can apply to several items at once, unlike the groups and
  // categories events, which carry a single ID.
  TVelNested<TVelRpcIntegerArray> IDs;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcItemsLockStateChanged)
};

class TRpcItemsReadingStateChanged : public TVelRpcParameters {
 public:
  // This carries the full reading-user list for one item.
  int32_t ID = 0;
  TVelNested<TRpcReadingUserList> ReadingUsers;
  VEL_RPC_PARAMS(TRpcItemsReadingStateChanged)
};

class TRpcItemsViewOptionLockStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcItemsViewOptionLockStateChanged)
};

}  // namespace rpc_itemslib
