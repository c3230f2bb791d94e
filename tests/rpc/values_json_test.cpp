/*
 * Checks the JSON-RPC 1.1 form: how records and parameter blocks are written into a request, how
 * results and incoming calls are read back into fields, which inputs raise which messages, and how
 * a response's version and error object are judged. Each test saves or loads with form 2 and
 * compares exact texts or field values.
 */
#include <gtest/gtest.h>

#include "rpc/values/vel_rpcjson.h"
#include "values_records.h"

namespace {

// Returns the message of a thrown std::runtime_error, or "(no error)" when nothing is thrown;
// other exception types propagate and fail the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}

std::string Result(const std::string& value) {
  return "{\"version\":\"1.1\",\"result\":" + value + "}";
}

TEST(RpcJsonForm, RequestAndParameterText) {
  TTestRecord item;
  item.ID = 12;
  // The single bytes \xE4 and \x80 come out as the UTF-8 sequences of the expected text, so
  // strings are held as single bytes and converted on writing.
  item.Subject = "\"q\" a/b \\ \t\x01\x1F\xE4\x80";
  item.Done = false;  // a Boolean member false is left out
  item.State = TTestLockState::lsLocked;
  // Written unsigned: bit 31 alone gives 2147483648.
  item.Flags.Bits = 0x80000000u;
  item.Amount = 2.0;
  // Written as Unix seconds: (36526 - 25569) * 86400 = 946684800.
  item.Created = TDateTime(36526.0);
  item.Size = 9000000000LL;
  // These two bytes encode as "+/8=", which uses both '+' and '/' of the standard base64 alphabet.
  item.Data = TVelRpcBinary(std::string("\xFB\xFF", 2));
  item.Numbers->Add(1);
  item.Numbers->Add(-2);
  item.Tags->Add("t\r\n");
  item.Recipients->AddNew();  // a record whose form is empty is left out
  item.Recipients->AddNew().Text = "r";
  // Mode 0 is an outgoing call: Return is not written, and the trailing false is Notify, kept
  // because parameters are positional.
  TTestItems_New call(0);
  call.Item.reset(&item);
  TVelRpcJsonRequest request;
  request.MethodName = "RpcItems.New";
  EXPECT_EQ(request.Build(call.SaveToString(2)),
            "{\"version\":\"1.1\",\"method\":\"RpcItems.New\",\"params\":[{\"ID\":12,"
            "\"Subject\":\"\\\"q\\\" a\\/b \\\\ \\t\\u0001\\u001F\xC3\xA4\xE2\x82\xAC\","
            "\"State\":2,\"Flags\":2147483648,\"Amount\":2.0,\"Created\":946684800,"
            "\"Size\":9000000000,\"Data\":\"+/8=\",\"Numbers\":[1,-2],\"Tags\":[\"t\\r\\n\"],"
            "\"Recipients\":[{\"Text\":\"r\"}]},false]}");
}

TEST(RpcJsonForm, ZeroAndEmptyValues) {
  TTestRecord zero;
  EXPECT_EQ(zero.SaveToString(2), "");
  TTestItems_New call(0);
  call.Item.reset(&zero);
  // The zero record writes nothing as a member text but still needs {} as a parameter placeholder.
  EXPECT_EQ(call.SaveToString(2), "{},false");
  TVelRpcJsonRequest request;
  request.MethodName = "RpcUsers.GetUserInfo";
  // A block whose only field is Return has no parameters, giving params [null].
  EXPECT_EQ(request.Build(TTestUsers_GetUserInfo(0).SaveToString(2)),
            "{\"version\":\"1.1\",\"method\":\"RpcUsers.GetUserInfo\",\"params\":[null]}");

  TVelRpcStringArray names;
  TTestMixed_Put put(0);
  put.Names.reset(&names);
  put.Flags.Include(TTestFlag::tfNote);
  // Zero date: (0 - 25569) * 86400 = -2209161600; tfNote is bit 1, giving 2.
  EXPECT_EQ(put.SaveToString(2), "-2209161600,0.0,[],\"\",\"\",0,2");
  put.Names.reset();
  EXPECT_EQ(ErrorOf([&] { put.SaveToString(2); }),
            "Object for property Names is not assigned in object TTestMixed_Put.");

  // Date-times round to whole seconds, ties to even.
  put.Names.reset(&names);
  // (1/256 day is exactly 337.5 seconds.)
  put.When = TDateTime(25569.0 + 1.0 / 256);
  EXPECT_EQ(put.SaveToString(2).substr(0, 4), "338,");
  put.When = TDateTime(25569.0 + 3.0 / 256);
  // 3/256 day is 1012.5 seconds, rounded down to the even 1012, so ties do not simply round up.
  EXPECT_EQ(put.SaveToString(2).substr(0, 5), "1012,");
}

TEST(RpcJsonForm, ReadsResults) {
  TTestItems_New created(0);
  created.LoadFromString(2, Result("42"), 1);
  EXPECT_EQ(created.Return, 42);
  // A quoted number and true are both accepted for an Integer, true as 1.
  created.LoadFromString(2, Result("\"17\""), 1);
  EXPECT_EQ(created.Return, 17);
  created.LoadFromString(2, Result("true"), 1);
  EXPECT_EQ(created.Return, 1);

  TTestItems_Get get(0);
  // Member names match without regard to case; unknown members are skipped with all their content.
  get.LoadFromString(
      2,
      "{\"version\":\"1.1\",\"id\":1,\"result\":{"
      "\"id\":5,\"subject\":\"Stra\\u00DFe \\u20AC \\ud83d\\ude00 \xC3\xA4 \\/ \\\" \\r\\n\","
      "\"Done\":true,\"State\":\"1\",\"Flags\":4294967295,\"Amount\":-1.5e2,"
      "\"Created\":946684800,\"Size\":-9000000000,\"Data\":\"aGk=\",\"Numbers\":[1,\"2\"],"
      "\"Tags\":[\"a\",7,{\"x\":1}],\"Unknown\":{\"ID\":99,\"Subject\":\"no\"},"
      "\"Other\":[{\"ID\":98}],\"From\":null,"
      "\"Recipients\":[{\"Text\":\"r1\",\"ContactRef\":3},{},[{\"Text\":\"deep\"}]],"
      "\"Body Text\":\"b\"}}",
      1);
  const TTestRecord& r = *get.Return;
  EXPECT_EQ(r.ID, 5);  // the skipped objects did not reach the enclosing record
  // Escapes are converted to single bytes; the surrogate pair has no single-byte form and becomes
  // '?'.
  EXPECT_EQ(r.Subject,
            "Stra\xDF"
            "e \x80 ? \xE4 / \" \r\n");
  EXPECT_TRUE(r.Done);
  EXPECT_EQ(r.State, TTestLockState::lsUnlocked);
  EXPECT_EQ(r.Flags.Bits, 0xFFFFFFFFu);
  EXPECT_EQ(r.Amount, -150.0);
  EXPECT_EQ(r.Created.Value, 36526.0);
  EXPECT_EQ(r.Size, -9000000000LL);
  EXPECT_EQ(r.Data, "hi");
  ASSERT_EQ(r.Numbers->Count(), 2);
  EXPECT_EQ(r.Numbers->Items(1), 2);
  ASSERT_EQ(r.Tags->Count(), 2);
  // The number becomes the text "7" and the object is dropped, leaving two tags.
  EXPECT_EQ(r.Tags->Items(1), "7");
  EXPECT_TRUE(r.From);  // null leaves the nested object alone
  // The empty object still adds a recipient; the nested array is passed over.
  ASSERT_EQ(r.Recipients->Count(), 2);
  EXPECT_EQ(r.Recipients->Items(0).ContactRef, 3);
  // Matched through the wire name "Body Text", not the member name.
  EXPECT_EQ(r.Body, "b");

  // Without Return the result is ignored; a string array reads a whole text of its own.
  TTestGroups_Lock(0).LoadFromString(2, Result("{\"a\":1}"), 1);
  TVelRpcStringArray strings;
  strings.LoadFromString(2, "[\"x\",\"\\u00e4\"]", 1);
  ASSERT_EQ(strings.Count(), 2);
  EXPECT_EQ(strings.Items(1), "\xE4");
  TVelRpcIntegerArray numbers;
  // An Integer array reads nothing from a bare array text: LoadFromString returns 0 and the array
  // stays empty.
  EXPECT_EQ(numbers.LoadFromString(2, "[1,2]", 1), 0);
  EXPECT_EQ(numbers.Count(), 0);
}

TEST(RpcJsonForm, ReadsIncomingParameters) {
  // Mode 1 reads the params array of an incoming call by position; the surplus third value raises
  // no error.
  TTestItemChanged changed(1);
  changed.LoadFromString(
      2, "{\"method\":\"X\",\"params\":[7,{\"LockState\":2,\"UserName\":\"Al\"},\"surplus\"]}", 1);
  EXPECT_EQ(changed.ItemRef, 7);
  EXPECT_EQ(changed.Lock->LockState, TTestLockState::lsLocked);
  EXPECT_EQ(changed.Lock->UserName, "Al");
}

TEST(RpcJsonForm, ReadErrors) {
  struct TCase {
    const char* name;
    std::function<void()> action;
    std::string message;
  };
  const TCase cases[] = {
      {"null for an Integer", [] { TTestItems_New(0).LoadFromString(2, Result("null"), 1); },
       "null is not a valid integer value"},
      {"a float for an Integer", [] { TTestItems_New(0).LoadFromString(2, Result("1.5"), 1); },
       "1.5 is not a valid integer value"},
      {"enumeration out of range",
       [] { TTestItems_Get(0).LoadFromString(2, Result("{\"State\":3}"), 1); },
       "Invalid value for property \"State\" in object \"TTestRecord\": Does not fit bounds 0 - "
       "2, value is 3."},
      {"an object for a scalar", [] { TTestItems_New(0).LoadFromString(2, Result("{}"), 1); },
       "Property \"Return\" is not assigned or has invalid data type while loading json data in "
       "\"TTestItems_New\"."},
      {"an object for a scalar member",
       [] { TTestItems_Get(0).LoadFromString(2, Result("{\"ID\":[1]}"), 1); },
       "Property \"ID\" is not assigned or has invalid data type while loading json data in "
       "\"TTestRecord\"."},
      {"not JSON", [] { TTestItems_New(0).LoadFromString(2, "{\"result\":", 1); },
       "Failed to parse JSON: "},
  };
  for (const TCase& c : cases) {
    const std::string message = ErrorOf(c.action);
    // Parse messages carry the parser's own detail after "Failed to parse JSON: ", so an expected
    // text ending in a space is compared as a prefix.
    if (c.message.back() == ' ') {
      EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.name;
    } else {
      EXPECT_EQ(message, c.message) << c.name;
    }
  }
}

TEST(RpcJsonForm, ResponseErrors) {
  TVelRpcJsonResponse response;
  response.Parse(
      "{\"version\":\"1.1\",\"error\":{\"name\":\"JSONRPCError\",\"code\":701,"
      "\"message\":\"Gruppe \\u00e4\"}}");
  // A numeric code makes a fault; a code given as numeric text is converted as well.
  EXPECT_TRUE(response.IsFault());
  EXPECT_EQ(response.ErrorCode, 701);
  EXPECT_EQ(response.ErrorText, "Gruppe \xE4");

  response.Parse("{\"version\":\"1.1\",\"error\":{\"code\":\"702\",\"message\":\"y\"}}");
  EXPECT_EQ(response.ErrorCode, 702);
  EXPECT_EQ(response.ErrorText, "y");
  // A non-numeric code, a zero code or a null error all count as no fault.
  response.Parse("{\"version\":\"1.1\",\"error\":{\"code\":\"x\",\"message\":\"y\"}}");
  EXPECT_FALSE(response.IsFault());
  response.Parse("{\"version\":\"1.1\",\"error\":{\"code\":0,\"message\":\"x\"},\"result\":3}");
  EXPECT_FALSE(response.IsFault());
  response.Parse("{\"version\":\"1.1\",\"error\":null,\"result\":3}");
  EXPECT_FALSE(response.IsFault());

  // The version must be the string "1.1"; the number 1.1 fails like a wrong string.
  EXPECT_EQ(ErrorOf([&] { response.Parse("{\"version\":\"1.0\",\"result\":3}"); }),
            "Failed to parse JSON: Invalid JSON-RPC version (version 1.1 expected).");
  EXPECT_EQ(ErrorOf([&] { response.Parse("{\"version\":1.1,\"result\":3}"); }),
            "Failed to parse JSON: Invalid JSON-RPC version (version 1.1 expected).");
  EXPECT_EQ(ErrorOf([&] { response.Parse("{\"result\":3}"); }),
            "Failed to parse JSON: Missing JSON-RPC version (version 1.1 expected).");
  EXPECT_EQ(ErrorOf([&] { response.Parse("[]"); }),
            "Failed to parse JSON: Missing JSON-RPC version (version 1.1 expected).");
}

}  // namespace
