/*
 * Checks the binary wire form of the value model against bytes written by hand, using the test
 * records from values_records.h and the built-in arrays. Integers, enumerations and Booleans are
 * four little-endian bytes; floats, dates and Int64 values are eight. Strings and binaries are a
 * four-byte length followed by their bytes, nested values a four-byte length that bounds them, and
 * arrays a count followed by their elements. LoadFromString takes a start position counted from 1
 * and returns the bytes it consumed, and malformed input throws std::runtime_error naming the
 * property and the class.
 */
#include <gtest/gtest.h>

#include "values_records.h"

namespace {

// Each value becomes one char, so 0 and 0x80-0xFF land as exactly those bytes.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (const int b : bytes)
    out += static_cast<char>(b);
  return out;
}

// Only std::runtime_error is caught, so any other exception escapes and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}

// The record the first test builds: LockState lsLocked, UserRef 7, then UserName as length 2
// followed by its two bytes, 14 bytes in all.
const std::string kLockBytes = Bytes({2, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 0x41, 0x6C});

TEST(RpcBinaryForm, ExamplesOfTheWireForm) {
  TTestLockData lock;
  lock.LockState = TTestLockState::lsLocked;
  lock.UserRef = 7;
  lock.UserName = "Al";
  EXPECT_EQ(lock.SaveToString(0), kLockBytes);

  // As a nested field (here the result of an incoming payload's Return side).
  TTestUsers_GetUserInfo response(1);
  response.Return.reset(std::make_unique<TTestLockData>());
  response.Return->Assign(lock);
  // The nested value is written as its length, 0x0E for the 14 lock bytes, followed by the record.
  EXPECT_EQ(response.SaveToString(0), Bytes({0x0E, 0, 0, 0}) + kLockBytes);

  TTestGroups_Lock request(0);
  request.ID = 5;
  // Built with 1, GetUserInfo wrote its Return; Groups_Lock built with 0 writes only its ID
  // parameter.
  EXPECT_EQ(request.SaveToString(0), Bytes({5, 0, 0, 0}));

  TVelRpcIntegerArray numbers;
  numbers.Add(1);
  numbers.Add(2);
  EXPECT_EQ(numbers.SaveToString(0), Bytes({2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));

  TTestItems_New created(0);
  // The value is read from position 1, and the four consumed bytes are returned.
  EXPECT_EQ(created.LoadFromString(0, Bytes({0x2A, 0, 0, 0}), 1), 4);
  EXPECT_EQ(created.Return, 42);

  // A call without parameters has an empty body.
  EXPECT_EQ(TTestUsers_GetUserInfo(0).SaveToString(0), "");
}

TEST(RpcBinaryForm, ZeroRecordWritesEveryField) {
  TTestRecord record;
  // Tags and From are made absent, while Numbers and Recipients stay present but empty.
  record.Tags.reset();
  record.From.reset();
  const std::string zero4 = Bytes({0, 0, 0, 0});
  const std::string zero8 = zero4 + zero4;
  // An absent nested value is a zero length, while a present empty array is a length of 4 followed
  // by a zero count, which is why a 4 comes before Numbers and before Recipients.
  const std::string expected =
      zero4 /*ID*/ + zero4 /*Subject*/ + zero4 /*Done*/ + zero4 /*State*/ + zero4 /*Flags*/ +
      zero8 /*Amount*/ + zero8 /*Created*/ + zero8 /*Size*/ + zero4 /*Data*/ + Bytes({4, 0, 0, 0}) +
      zero4 /*Numbers: empty array*/ + zero4 /*Tags: absent*/ + zero4 /*From: absent*/ +
      Bytes({4, 0, 0, 0}) + zero4 /*Recipients*/ + zero4 /*Body*/;
  EXPECT_EQ(record.SaveToString(0), expected);
}

TEST(RpcBinaryForm, EveryKindByteForByte) {
  TTestRecord record;
  record.ID = -2;
  record.Subject = "\xE4";  // travels as the single byte E4
  record.Done = true;
  record.State = TTestLockState::lsUnlocked;
  record.Flags = TTestFlags{TTestFlag::tfNote, TTestFlag::tfFile};
  record.Amount = 1.5;
  record.Created = TDateTime(36526.25);
  record.Size = 0x0102030405060708LL;
  // The explicit length keeps the leading NUL, where the char-pointer constructor would stop.
  record.Data = TVelRpcBinary(std::string("\x00\xFF", 2));
  record.Numbers->Add(3);
  record.Tags->Add("ab");
  record.From->Text = "x";
  record.From->ContactRef = 9;
  record.Recipients->AddNew().ContactRef = 1;
  record.Body = "";
  const std::string bytes = record.SaveToString(0);
  // ID -2 is FE FF FF FF; Subject is length 1 and E4; after Done, State and Flags come Amount and
  // Created as little-endian doubles and Size with its bytes reversed; Data is length 2 with 00
  // FF; Numbers is length 8, count 1, value 3; Tags is length 10, count 1, then "ab" with its
  // length; From is length 9 holding Text "x" and ContactRef 9; Recipients is length 12 with one
  // element of empty Text and ContactRef 1; Body is an empty string.
  const std::string expected =
      Bytes({0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xE4, 1, 0, 0, 0, 1, 0, 0, 0, 0x0A, 0, 0, 0}) +
      Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}) + Bytes({0, 0, 0, 0, 0xC8, 0xD5, 0xE1, 0x40}) +
      Bytes({8, 7, 6, 5, 4, 3, 2, 1}) + Bytes({2, 0, 0, 0, 0, 0xFF}) +
      Bytes({8, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}) +
      Bytes({10, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}) +
      Bytes({9, 0, 0, 0, 1, 0, 0, 0, 'x', 9, 0, 0, 0}) +
      Bytes({12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}) + Bytes({0, 0, 0, 0});
  EXPECT_EQ(bytes, expected);

  TTestRecord back;
  // Trailing bytes are not consumed, and saving the loaded record gives the same bytes, so nothing
  // was lost.
  EXPECT_EQ(back.LoadFromString(0, bytes + "trailing", 1), static_cast<int>(bytes.size()));
  EXPECT_EQ(back.SaveToString(0), bytes);
  // Read at an offset.
  TTestRecord shifted;
  // Position 3 skips the two bytes "ab", so positions count from 1.
  EXPECT_EQ(shifted.LoadFromString(0, "ab" + bytes, 3), static_cast<int>(bytes.size()));
  EXPECT_EQ(shifted.Subject, "\xE4");
}

TEST(RpcBinaryForm, NestedLengthPrefixBoundsTheNestedValue) {
  // The nested record takes fewer bytes than its prefix: reading goes on after the prefix.
  TTestUsers_GetUserInfo padded(0);
  // The prefix 0x10 covers the 14 lock bytes and "zz"; reading resumes after those 16, so 4 + 16 =
  // 20 bytes are consumed and "zz" is skipped.
  EXPECT_EQ(padded.LoadFromString(0, Bytes({0x10, 0, 0, 0}) + kLockBytes + "zz", 1), 20);
  EXPECT_EQ(padded.Return->UserName, "Al");

  // A nested value cannot read the bytes after its prefix.
  TTestUsers_GetUserInfo cut(0);
  EXPECT_EQ(ErrorOf([&] {
              // A prefix of 4 lets the nested record see only LockState, so UserRef is missing
              // even though the data goes on.
              cut.LoadFromString(0, Bytes({4, 0, 0, 0}) + kLockBytes, 1);
            }),
            "Missing value for property \"UserRef\" in object \"TTestLockData\".");

  // L = 0 leaves the nested object untouched.
  TTestUsers_GetUserInfo empty(0);
  empty.Return->UserRef = 3;
  // Only the four prefix bytes are consumed, and the existing Return keeps UserRef 3.
  EXPECT_EQ(empty.LoadFromString(0, Bytes({0, 0, 0, 0}), 1), 4);
  EXPECT_EQ(empty.Return->UserRef, 3);
}

TEST(RpcBinaryForm, ReadErrors) {
  struct TCase {
    const char* name;
    std::function<void()> action;
    std::string message;
  };
  const TCase cases[] = {
      {"empty body for an Integer result", [] { TTestItems_New(0).LoadFromString(0, "", 1); },
       "Missing value for property \"Return\" in object \"TTestItems_New\"."},
      {"three bytes for an Integer result",
       [] {
         TTestItems_New(0).LoadFromString(0, Bytes({1, 2, 3}), 1);
       },
       "Missing value for property \"Return\" in object \"TTestItems_New\"."},
      {"nested length beyond the data",
       [] {
         // The prefix promises 32 bytes, but only the 14 of kLockBytes follow.
         TTestUsers_GetUserInfo(0).LoadFromString(0, Bytes({0x20, 0, 0, 0}) + kLockBytes, 1);
       },
       "Missing value for property \"Return\" in object \"TTestUsers_GetUserInfo\" (object not "
       "found)."},
      {"string shorter than its length",
       [] {
         // After LockState and UserRef, UserName claims 3 bytes, but only one is there.
         TTestLockData().LoadFromString(0, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'A'}), 1);
       },
       "Missing value for property \"UserName\" in object \"TTestLockData\" (string not found)."},
      {"enumeration out of range",
       [] {
         TTestLockData().LoadFromString(0, Bytes({3, 0, 0, 0}), 1);
       },
       "Invalid value for property \"LockState\" in object \"TTestLockData\": Does not fit "
       "bounds 0 - 2, value is 3."},
      {"Boolean out of range",
       [] {
         // Primary is the third field, so the value 2 lands on a Boolean, which accepts only 0 and
         // 1.
         TTestContactAddress().LoadFromString(0, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}), 1);
       },
       "Invalid value for property \"Primary\" in object \"TTestContactAddress\": Does not fit "
       "bounds 0 - 1, value is 2."},
      {"negative string length",
       [] {
         TTestLockData().LoadFromString(0, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
                                        1);
       },
       "Invalid length for property \"UserName\" in object \"TTestLockData\": -1."},
      {"negative nested length",
       [] {
         // The bytes 00 00 00 80 read as the most negative 32-bit integer.
         TTestUsers_GetUserInfo(0).LoadFromString(0, Bytes({0, 0, 0, 0x80}), 1);
       },
       "Invalid length for property \"Return\" in object \"TTestUsers_GetUserInfo\": "
       "-2147483648."},
      {"array without count",
       [] {
         // Two bytes cannot hold the four-byte count.
         TVelRpcIntegerArray().LoadFromString(0, Bytes({1, 0}), 1);
       },
       "Missing array count in object \"TVelRpcIntegerArray\"."},
      {"negative array count",
       [] {
         TTestAddressList().LoadFromString(0, Bytes({0xFE, 0xFF, 0xFF, 0xFF}), 1);
       },
       "Invalid array count in object \"TTestAddressList\": -2."},
      {"integer element cut short",
       [] {
         // The second element has only one of its four bytes.
         TVelRpcIntegerArray().LoadFromString(0, Bytes({2, 0, 0, 0, 1, 0, 0, 0, 5}), 1);
       },
       "Missing array value in object \"TVelRpcIntegerArray\"."},
      {"string element length cut short",
       [] {
         TVelRpcStringArray().LoadFromString(0, Bytes({1, 0, 0, 0, 1, 0}), 1);
       },
       "Missing array value in object \"TVelRpcStringArray\"."},
      {"string element shorter than its length",
       [] {
         TVelRpcStringArray().LoadFromString(0, Bytes({1, 0, 0, 0, 2, 0, 0, 0, 'a'}), 1);
       },
       "Missing array value in object \"TVelRpcStringArray\" (string not found)."},
      {"negative string element length",
       [] {
         TVelRpcStringArray().LoadFromString(0, Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), 1);
       },
       "Invalid array value length in object \"TVelRpcStringArray\": -1."},
      {"struct array without element class",
       [] {
         // The base struct array has no element class, and even a zero count is refused.
         TVelRpcStructArray().LoadFromString(0, Bytes({0, 0, 0, 0}), 1);
       },
       "No class type defined in \"TVelRpcStructArray\"."},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ErrorOf(c.action), c.message) << c.name;
}

TEST(RpcBinaryForm, ShortArraysAndHugeCounts) {
  // Data ending between elements before the count is reached is not an error, and a huge count
  // allocates only what the data holds.
  TVelRpcIntegerArray numbers;
  // The count is the largest 32-bit value, but only two integers follow; the load stops there,
  // keeps both, and returns all 12 bytes.
  EXPECT_EQ(numbers.LoadFromString(0, Bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 2, 0, 0, 0}), 1),
            12);
  EXPECT_EQ(numbers.Count(), 2);
  TVelRpcStringArray texts;
  texts.Add("kept");  // elements are appended
  EXPECT_EQ(texts.LoadFromString(0, Bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 'z'}), 1), 9);
  ASSERT_EQ(texts.Count(), 2);
  EXPECT_EQ(texts.Items(1), "z");
  TTestAddressList list;
  // 13 bytes: the count, then one element holding Text "q" and ContactRef 5.
  EXPECT_EQ(list.LoadFromString(0, Bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 'q', 5, 0, 0, 0}), 1),
            13);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0).Text, "q");
  EXPECT_EQ(list.Items(0).ContactRef, 5);

  // Elements that take no bytes end the list instead of filling memory.
  class TEmptyList : public TVelRpcStructArray {
   public:
    // Elements of the fieldless base class consume no bytes, so one element is added after the
    // count and loading stops with 4 bytes consumed.
    TEmptyList() { ItemClass = &TVelRpcItem::StaticClass(); }
  } empty;
  EXPECT_EQ(empty.LoadFromString(0, Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0}), 1), 4);
  EXPECT_EQ(empty.Count(), 1);
}

TEST(RpcBinaryForm, ResultOfCallWithoutReturnIsIgnoredAndFieldsReadKeepTheirValues) {
  TTestGroups_Lock unlock(0);
  // With no Return to read, loading consumes nothing and returns 0, whatever the data.
  EXPECT_EQ(unlock.LoadFromString(0, "anything", 1), 0);

  TTestLockData lock;
  // LockState 1 and UserRef 8 are read before UserName claims 9 bytes that are not there; after
  // the throw those two values stay set.
  EXPECT_THROW(lock.LoadFromString(0, Bytes({1, 0, 0, 0, 8, 0, 0, 0, 9}), 1), std::runtime_error);
  EXPECT_EQ(lock.LockState, TTestLockState::lsUnlocked);
  EXPECT_EQ(lock.UserRef, 8);
}

}  // namespace
