/*
 * Checks the value model shared by all forms: per-class field tables, creation of nested objects
 * in records and parameter blocks, refusal of self-nesting classes, Assign by field position and
 * its errors, array conversion through text, Clear, and ownership of nested objects in outgoing
 * blocks. FieldDifference returns "" when two objects match field for field.
 */
#include <gtest/gtest.h>

#include "rpc/values/vel_rpcfill.h"
#include "values_records.h"

namespace {

// Returns the message of a thrown std::runtime_error, or "(no error)"; std::logic_error and other
// types propagate.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(RpcValueModel, FieldTableInWireOrderWithBaseFieldsFirst) {
  // Base class fields come first, so Text and ContactRef precede Primary.
  const auto fields = TTestContactAddress::StaticClass().Fields();
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_STREQ(fields[0]->Name, "Text");
  EXPECT_STREQ(fields[1]->Name, "ContactRef");
  EXPECT_STREQ(fields[2]->Name, "Primary");
  EXPECT_TRUE(TTestContactAddress::StaticClass().InheritsFrom(TTestAddress::StaticClass()));
  EXPECT_FALSE(TTestAddress::StaticClass().InheritsFrom(TTestContactAddress::StaticClass()));

  const auto all = TTestRecord::StaticClass().Fields();
  ASSERT_EQ(all.size(), 14u);
  const TVelFieldKind kinds[] = {
      TVelFieldKind::Integer,     TVelFieldKind::String, TVelFieldKind::Boolean,
      TVelFieldKind::Enumeration, TVelFieldKind::Set,    TVelFieldKind::Float,
      TVelFieldKind::DateTime,    TVelFieldKind::Int64,  TVelFieldKind::Binary,
      TVelFieldKind::Nested,      TVelFieldKind::Nested, TVelFieldKind::Nested,
      TVelFieldKind::Nested,      TVelFieldKind::String};
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i]->Kind, kinds[i]) << all[i]->Name;
  // High is the largest accepted value: 1 for Boolean, lsLocked (2) for State, the bound named in
  // range errors.
  EXPECT_EQ(all[2]->High, 1);
  EXPECT_EQ(all[3]->High, 2);
  EXPECT_STREQ(all[13]->Name, "Body Text");
  EXPECT_EQ(&all[12]->NestedClass(), &TTestAddressList::StaticClass());
  // Lookup uses the wire name and ignores case.
  EXPECT_EQ(TTestRecord().FindField("body text"), all[13]);
  EXPECT_EQ(TTestRecord().FindField("Nope"), nullptr);
}

TEST(RpcValueModel, FreshRecordIsZeroWithFreshNestedObjects) {
  const TTestRecord record;
  // A fresh record owns the nested objects it creates for its Nested fields.
  EXPECT_TRUE(record.OwnsNested);
  EXPECT_EQ(record.ID, 0);
  EXPECT_TRUE(record.Subject.empty());
  EXPECT_FALSE(record.Done);
  EXPECT_EQ(record.State, TTestLockState::lsNone);
  EXPECT_TRUE(record.Flags.Empty());
  EXPECT_EQ(record.Created.Value, 0.0);
  ASSERT_TRUE(record.Numbers);
  EXPECT_EQ(record.Numbers->Count(), 0);
  ASSERT_TRUE(record.From);
  EXPECT_EQ(record.From->ContactRef, 0);
  ASSERT_TRUE(record.Recipients);
  // The element class comes from VEL_RPC_LIST and lets the list create its elements.
  EXPECT_EQ(record.Recipients->ItemClass, &TTestAddress::StaticClass());
  // Created through the class reference, the same way.
  const auto created = TTestRecord::StaticClass().Create();
  EXPECT_TRUE(static_cast<TTestRecord&>(*created).Recipients);
}

TEST(RpcValueModel, ParameterBlocksCreateOnlyWhatTheirModeReads) {
  const TTestItems_Get outgoing(0);
  // Mode 0, an outgoing call: OwnsNested is false, yet Return is created, and the caller's records
  // are lent into the parameter slots.
  EXPECT_FALSE(outgoing.OwnsNested);
  ASSERT_NE(outgoing.ReturnField(), nullptr);
  EXPECT_STREQ(outgoing.ReturnField()->Name, "Return");
  ASSERT_TRUE(outgoing.Return);
  EXPECT_TRUE(outgoing.Return->From);  // a fresh record, itself filled with fresh objects

  const TTestItems_New call(0);
  EXPECT_FALSE(call.Item);  // the caller's record goes here

  // Mode 1, an incoming call: the block owns and creates the parameters it will read, and has no
  // Return field.
  const TTestItemChanged payload(1);
  EXPECT_TRUE(payload.OwnsNested);
  EXPECT_EQ(payload.ReturnField(), nullptr);
  EXPECT_TRUE(payload.Lock);
  const TTestItems_Get incoming(1);
  EXPECT_FALSE(incoming.Return);
}

TEST(RpcValueModel, RecordsNestingTheirOwnClassCannotBeCreated) {
  // The check runs in the constructor, since creating nested objects for such a class would never
  // end.
  EXPECT_EQ(ErrorOf([] { TTestSelfNested record; }),
            "\"TTestSelfNested\" recursivly uses it's own type as published property (not "
            "allowed).");
  EXPECT_EQ(ErrorOf([] { TTestDerivedNested record; }),
            "\"TTestDerivedNested\" recursivly uses it's own type as published property (not "
            "allowed).");
  // Also through a circle of classes, found before the stack runs out.
  const std::string circle = ErrorOf([] { TTestCircleA record; });
  EXPECT_NE(circle.find("recursivly uses it's own type as published property (not allowed)."),
            std::string::npos)
      << circle;
}

TEST(RpcValueModel, AssignCopiesByPositionAndKeepsNestedIdentity) {
  TTestRecord source;
  FillForTest(source, 7);
  TTestRecord target;
  TTestAddress* const from = target.From.get();
  TTestAddressList* const list = target.Recipients.get();
  // Copies by position into the target's existing nested objects instead of replacing them.
  target.Assign(source);
  EXPECT_EQ(FieldDifference(source, target), "");
  EXPECT_EQ(target.From.get(), from);
  EXPECT_EQ(target.Recipients.get(), list);
  EXPECT_NE(&target.Recipients->Items(0), &source.Recipients->Items(0));  // deep copy

  // An empty source field empties the target field; an empty target field gets a new object.
  source.From.reset();
  target.Tags.reset();
  target.Assign(source);
  EXPECT_FALSE(target.From);
  ASSERT_TRUE(target.Tags);
  EXPECT_EQ(target.Tags->Items(0), source.Tags->Items(0));

  // Equal field counts copy by position whatever the names.
  TTestAddress address;
  address.Text =
      "Stra\xDF"
      "e";
  address.ContactRef = 12;
  TTestPair pair;
  // Label and Number match Text and ContactRef by position and kind.
  pair.Assign(address);
  EXPECT_EQ(pair.Label, address.Text);
  EXPECT_EQ(pair.Number, 12);
}

TEST(RpcValueModel, AssignFailures) {
  struct TCase {
    const char* name;
    std::function<void()> action;
    std::string message;
  };
  const TCase cases[] = {
      {"field counts differ",
       [] {
         TTestAddress target;
         // Three source fields against two.
         target.Assign(TTestLockData());
       },
       "The property count of the source class does not match."},
      {"enumeration out of range",
       [] {
         TTestLockRaw source;
         // Copied into an Enumeration, the Integer is checked against the target's bounds 0 to 2.
         source.LockState = 5;
         TTestLockData target;
         target.Assign(source);
       },
       "Invalid value for property \"LockState\" in object \"TTestLockData\": Does not fit "
       "bounds 0 - 2, value is 5."},
      {"kinds that hold different values",
       [] {
         TTestAddress target;
         // String meets Integer and Integer meets String at the same positions.
         target.Assign(TTestSwapped());
       },
       "Type mismatch for property in \"TTestAddress\"."},
      {"struct array without element class",
       [] {
         TTestAddressList source;
         source.AddNew();
         // A plain struct array has no element class to create elements from.
         TVelRpcStructArray target;
         target.Assign(source);
       },
       "No class type defined in \"TVelRpcStructArray\"."},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ErrorOf(c.action), c.message) << c.name;

  // The fields copied before the failing one stay copied.
  TTestLockRaw source;
  source.LockState = 1;
  source.UserRef = 9;
  TTestLockData target;
  // LockState 1 lies within the bounds, so it copies into the Enumeration as lsUnlocked.
  target.Assign(source);
  EXPECT_EQ(target.LockState, TTestLockState::lsUnlocked);
  EXPECT_EQ(target.UserRef, 9);
}

TEST(RpcValueModel, ArraysAssignThroughElementText) {
  TVelRpcIntegerArray numbers;
  numbers.Add(-3);
  numbers.Add(2147483647);
  TVelRpcStringArray texts;
  texts.Add("old");
  // The earlier "old" is replaced; each integer becomes its decimal text.
  texts.Assign(numbers);
  ASSERT_EQ(texts.Count(), 2);
  EXPECT_EQ(texts.Items(0), "-3");
  TVelRpcIntegerArray back;
  back.Assign(texts);
  EXPECT_EQ(back.Items(1), 2147483647);
  texts.Add("x");
  // "x" fails integer parsing and its text heads the message.
  EXPECT_EQ(ErrorOf([&] { back.Assign(texts); }), "x is not a valid integer value");
  TTestAddressList list;
  list.AddNew();
  // The element added by AddNew is removed as well.
  list.Assign(numbers);  // from anything but a struct array it stays empty
  EXPECT_EQ(list.Count(), 0);
  // Self-assignment of the now empty list must not throw.
  list.Assign(list);
}

TEST(RpcValueModel, ClearKeepsNestedObjectsAndEmptiesArrays) {
  TTestRecord record;
  FillForTest(record, 3);
  TTestAddress* const from = record.From.get();
  // Clear zeroes values and empties arrays but keeps each nested object in place.
  record.Clear();
  EXPECT_EQ(FieldDifference(record, TTestRecord()), "");
  EXPECT_EQ(record.From.get(), from);
}

TEST(RpcValueModel, OutgoingBlocksBorrowTheCallersRecordsAndHandOverTheResult) {
  TTestRecord item;
  item.ID = 4;
  std::unique_ptr<TTestRecord> result;
  {
    TTestItems_Get block(0);
    block.Return->ID = 77;
    // release hands over ownership and leaves the field empty, so the block's end does not free
    // it.
    result = block.Return.release();
    EXPECT_FALSE(block.Return);
    TTestItems_New call(0);
    call.Item.reset(&item);
    // reset with a pointer lends the record; the block neither owns nor deletes it.
    EXPECT_FALSE(call.Item.Owned());
    // Releasing a borrowed object raises std::logic_error.
    EXPECT_THROW(call.Item.release(), std::logic_error);
  }
  EXPECT_EQ(item.ID, 4);  // still alive and the caller's
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ID, 77);

  // A failing read leaves the owned result to the block, which frees it.
  TTestItems_Get failing(0);
  // Form 0 cannot read these four bytes and throws.
  EXPECT_THROW(failing.LoadFromString(0, std::string("\x05\x00\x00\x00", 4), 1),
               std::runtime_error);
}

}  // namespace
