/*
 * Checks the XML-RPC form: the request envelope and the text of each kind of parameter, how zero
 * values are written as parameters and as struct members, how methodResponse and methodCall
 * documents are read into fields, the exact messages for malformed input, date-time texts, fault
 * responses, and that nested entity expansion is refused. Tests save and load with form 1;
 * Response wraps param elements in a methodResponse envelope, and ErrorOf turns a thrown
 * runtime_error into its message.
 */
#include <gtest/gtest.h>

#include "rpc/values/vel_rpcxml.h"
#include "values_records.h"

namespace {

// Runs action and returns the message of a thrown std::runtime_error, or "(no error)" when nothing
// is thrown; other exception types propagate.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}

// Wraps param elements in an XML declaration and methodResponse/params, the shape the result
// reader expects.
std::string Response(const std::string& params) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodResponse><params>" + params +
         "</params></methodResponse>";
}

TEST(RpcXmlForm, RequestEnvelopeAndParameterText) {
  TTestRecord item;
  item.ID = 12;
  // &, <, ' and " are written as entities, and \xE4 becomes the two UTF-8 bytes of the expected
  // text.
  item.Subject = "a<b & 'c' \"\xE4\"";
  item.State = TTestLockState::lsLocked;
  // tfMail is bit 0 and tfPhone bit 2, so the mask is 1 + 4 = 5.
  item.Flags = TTestFlags{TTestFlag::tfMail, TTestFlag::tfPhone};
  item.Amount = -0.25;
  // Half a day past day 36526 is noon on 2000-01-01 in dateTime.iso8601 form.
  item.Created = TDateTime(36526.5);
  // Int64 values are written as i8, Integer values as i4.
  item.Size = -9000000000LL;
  item.Data = TVelRpcBinary("hi");
  item.Numbers->Add(1);
  item.Numbers->Add(-2);
  item.From->Text = "Z";
  item.Recipients->AddNew().ContactRef = 3;
  item.Recipients->AddNew();  // no members: an empty value element
  // CR is written as &#13; and LF left as is, so the pair survives XML's end-of-line normalisation
  // when read back.
  item.Body = "Zeile\r\nZwei";
  TTestItems_New call(0);
  call.Item.reset(&item);
  call.Notify = true;
  TVelRpcXmlRequest request;
  request.MethodName = "RpcItems.New";
  // Strings carry no string type element; Done, being false, is left out as a member, while
  // Notify, true, follows as a boolean parameter.
  EXPECT_EQ(
      request.Build(call.SaveToString(1)),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>RpcItems.New</methodName>"
      "<params><param><value><struct>"
      "<member><name>ID</name><value><i4>12</i4></value></member>"
      "<member><name>Subject</name><value>a&lt;b &amp; &apos;c&apos; &quot;\xC3\xA4&quot;</value>"
      "</member>"
      "<member><name>State</name><value><i4>2</i4></value></member>"
      "<member><name>Flags</name><value><i4>5</i4></value></member>"
      "<member><name>Amount</name><value><double>-0.25</double></value></member>"
      "<member><name>Created</name><value><dateTime.iso8601>20000101T12:00:00</dateTime.iso8601>"
      "</value></member>"
      "<member><name>Size</name><value><i8>-9000000000</i8></value></member>"
      "<member><name>Data</name><value><base64>aGk=</base64></value></member>"
      "<member><name>Numbers</name><value><array><data><value><i4>1</i4></value>"
      "<value><i4>-2</i4></value></data></array></value></member>"
      "<member><name>From</name><value><struct><member><name>Text</name><value>Z</value></member>"
      "</struct></value></member>"
      "<member><name>Recipients</name><value><array><data><value><struct><member>"
      "<name>ContactRef</name><value><i4>3</i4></value></member></struct></value><value></value>"
      "</data></array></value></member>"
      "<member><name>Body Text</name><value>Zeile&#13;\nZwei</value></member>"
      "</struct></value></param>"
      "<param><value><boolean>1</boolean></value></param></params></methodCall>");
}

TEST(RpcXmlForm, ZeroValuesAsParametersAndAsMembers) {
  TTestRecord zero;
  EXPECT_EQ(zero.SaveToString(1), "");  // every member left out, no struct element at all
  TTestItems_New call(0);
  call.Item.reset(&zero);
  // As a parameter the empty record becomes an empty value element, and a false Notify is still
  // written as boolean 0, since parameters are positional.
  EXPECT_EQ(call.SaveToString(1),
            "<param><value></value></param><param><value><boolean>0</boolean></value></param>");
  // A block whose only field is Return writes no param elements at all.
  EXPECT_EQ(TTestUsers_GetUserInfo(0).SaveToString(1), "");

  TVelRpcStringArray names;
  TTestMixed_Put put(0);
  put.Names.reset(&names);
  // The zero date is written as 00000000T00:00:00 instead of a calendar date, an empty string as a
  // bare value element, and every other kind inside its type element.
  EXPECT_EQ(put.SaveToString(1),
            "<param><value><dateTime.iso8601>00000000T00:00:00</dateTime.iso8601></value></param>"
            "<param><value><double>0.0</double></value></param>"
            "<param><value><array><data></data></array></value></param>"
            "<param><value><base64></base64></value></param>"
            "<param><value></value></param>"
            "<param><value><i8>0</i8></value></param>"
            "<param><value><i4>0</i4></value></param>");
  put.Flags.Bits = 0x80000001u;  // a set is an unsigned bit mask
  // 0x80000001 written unsigned is 2147483649, outside the signed range of i4.
  EXPECT_NE(put.SaveToString(1).find("<i4>2147483649</i4>"), std::string::npos);
  put.Names.reset();
  EXPECT_EQ(ErrorOf([&] { put.SaveToString(1); }),
            "Object for property Names is not assigned in object TTestMixed_Put.");
}

TEST(RpcXmlForm, ReadsScalarResults) {
  TTestItems_New created(0);
  // LoadFromString returns 0 after a successful read.
  EXPECT_EQ(created.LoadFromString(1, Response("<param><value><i4>42</i4></value></param>"), 1), 0);
  EXPECT_EQ(created.Return, 42);
  // Case of element names does not matter; int is i4; whitespace around tags is ignored.
  EXPECT_EQ(created.LoadFromString(
                1,
                "<MethodResponse>\n <Params> <PARAM><value><int>-7</int></value></PARAM>"
                "</Params></MethodResponse>",
                1),
            0);
  EXPECT_EQ(created.Return, -7);

  TTestMixed_Put incoming(1);  // mode 1 reads every parameter of a methodCall
  // Strings arrive bare or inside a string element, &amp; is decoded, base64 may hold a line
  // break, &#13; gives CR, and UTF-8 text is converted to single bytes.
  incoming.LoadFromString(
      1,
      "<?xml version=\"1.0\"?><methodCall><methodName>X</methodName><params>"
      "<param><value><dateTime.iso8601>00000000T00:00:00</dateTime.iso8601></value></param>"
      "<param><value><double>2.5</double></value></param>"
      "<param><value><array><data><value>a &amp; b</value><value><string>\xC3\xA4</string></value>"
      "</data></array></value></param>"
      "<param><value><base64>aG\nk=</base64></value></param>"
      "<param><value>Zeile&#13;\nZwei \xE2\x82\xAC</value></param>"
      "<param><value><i8>-9000000000</i8></value></param>"
      "<param><value><i4>4294967295</i4></value></param>"
      "</params></methodCall>",
      1);
  // 00000000T00:00:00 reads back as date 0, the inverse of how the zero date is written.
  EXPECT_EQ(incoming.When.Value, 0.0);
  EXPECT_EQ(incoming.Amount, 2.5);
  ASSERT_EQ(incoming.Names->Count(), 2);
  EXPECT_EQ(incoming.Names->Items(0), "a & b");
  EXPECT_EQ(incoming.Names->Items(1), "\xE4");
  EXPECT_EQ(incoming.Data, "hi");
  EXPECT_EQ(incoming.Text, "Zeile\r\nZwei \x80");
  EXPECT_EQ(incoming.Count, -9000000000LL);
  // An i4 of 4294967295 sets all 32 bits of the set.
  EXPECT_EQ(incoming.Flags.Bits, 0xFFFFFFFFu);
}

TEST(RpcXmlForm, ReadsRecordResults) {
  TTestItems_Get get(0);
  // Member names match without regard to case; unknown members are skipped with everything inside
  // them, nested structs and arrays included.
  get.LoadFromString(
      1,
      Response("<param><value><struct>"
               "<member><name>id</name><value><i4>5</i4></value></member>"
               "<member><name>Done</name><value><boolean>1</boolean></value></member>"
               "<member><name>State</name><value><boolean>true</boolean></value></member>"
               "<member><name>Created</name><value><dateTime.iso8601>20000101T12:00:00"
               "</dateTime.iso8601></value></member>"
               "<member><name>Unknown</name><value><struct><member><name>ID</name><value><i4>99"
               "</i4></value></member></struct></value></member>"
               "<member><name>Nothing</name><value><array><data><value><i4>1</i4></value>"
               "<value><struct><member><name>ID</name><value><i4>98</i4></value></member>"
               "</struct></value></data></array></value></member>"
               "<member><name>From</name><value><struct><member><name>ContactRef</name><value>"
               "<i4>8</i4></value></member><member><name>Extra</name><value><struct/></value>"
               "</member></struct></value></member>"
               "<member><name>Recipients</name><value><array><data>"
               "<value><struct><member><name>Text</name><value>r1</value></member></struct>"
               "</value><value><struct></struct></value></data></array></value></member>"
               "<member><name>Numbers</name><value><array><data><value><i4>4</i4></value>"
               "<value><struct><member><name>ID</name><value><i4>97</i4></value></member>"
               "</struct></value><value><array><data><value><i4>96</i4></value></data></array>"
               "</value></data></array></value></member>"
               "<member><name>Subject</name><value>S</value></member>"
               "</struct></value></param>"),
      1);
  const TTestRecord& r = *get.Return;
  EXPECT_EQ(r.ID, 5);  // the skipped values did not reach the enclosing record
  EXPECT_TRUE(r.Done);
  // A boolean true in an Enumeration field reads as 1, lsUnlocked.
  EXPECT_EQ(r.State, TTestLockState::lsUnlocked);
  EXPECT_EQ(r.Created.Value, 36526.5);
  // The unknown Extra member inside From is skipped, leaving ContactRef.
  EXPECT_EQ(r.From->ContactRef, 8);
  // The empty struct still adds a second recipient.
  ASSERT_EQ(r.Recipients->Count(), 2);
  EXPECT_EQ(r.Recipients->Items(0).Text, "r1");
  EXPECT_EQ(r.Subject, "S");
  ASSERT_EQ(r.Numbers->Count(), 1);  // elements no array kind takes are passed over whole
  EXPECT_EQ(r.Numbers->Items(0), 4);
}

TEST(RpcXmlForm, ReadErrors) {
  struct TCase {
    const char* name;
    std::function<void()> action;
    std::string message;
  };
  const TCase cases[] = {
      {"enumeration out of range",
       [] {
         // The value 3 exceeds High 2 of State.
         TTestItems_Get(0).LoadFromString(1,
                                          Response("<param><value><struct><member><name>State"
                                                   "</name><value><i4>3</i4></value></member>"
                                                   "</struct></value></param>"),
                                          1);
       },
       "Invalid value for property \"State\" in object \"TTestRecord\": Does not fit bounds 0 - "
       "2, value is 3."},
      {"a result for a call without Return",
       [] {
         // A block without Return takes no result, so any param is one too many.
         TTestGroups_Lock(0).LoadFromString(1, Response("<param><value><i4>1</i4></value></param>"),
                                            1);
       },
       "Too many parameters while loading xml data in \"TTestGroups_Lock\"."},
      {"two results",
       [] {
         // The block has a single Return, so the second param is surplus.
         TTestItems_New(0).LoadFromString(1,
                                          Response("<param><value><i4>1</i4></value></param>"
                                                   "<param><value><i4>2</i4></value></param>"),
                                          1);
       },
       "Too many parameters while loading xml data in \"TTestItems_New\"."},
      {"a struct for a scalar result",
       [] {
         // An Integer Return cannot take a struct.
         TTestItems_New(0).LoadFromString(1, Response("<param><value><struct/></value></param>"),
                                          1);
       },
       "Property \"Return\" is not assigned or has invalid data type while loading xml data in "
       "\"TTestItems_New\"."},
      {"an array where a record stands",
       [] {
         // The record reader names its own class and the element it found instead.
         TTestItems_Get(0).LoadFromString(1, Response("<param><value><array/></value></param>"), 1);
       },
       "XML element is not struct (it's \"array\") in \"TTestRecord\"."},
      {"a struct where an array stands",
       [] {
         // The class named is the array's, not the record's that holds it.
         TTestItems_Get(0).LoadFromString(1,
                                          Response("<param><value><struct><member><name>Numbers"
                                                   "</name><value><struct/></value></member>"
                                                   "</struct></value></param>"),
                                          1);
       },
       "XML element is not array (it's \"struct\") in \"TVelRpcIntegerArray\"."},
      {"a struct value before its name",
       [] {
         // A member's value is read only once its name is known, so the name must come first.
         TTestItems_Get(0).LoadFromString(1,
                                          Response("<param><value><struct><member><value>"
                                                   "<struct/></value><name>From</name></member>"
                                                   "</struct></value></param>"),
                                          1);
       },
       "Cannot find name for struct while loading xml data in \"TTestRecord\" (xml file in wrong "
       "order?)."},
      {"a document cut short",
       [] {
         // The message names the class being read when the document ended.
         TTestItems_New(0).LoadFromString(1, "<methodResponse><params><param><value><i4>1", 1);
       },
       "Failed to parse XML in \"TTestItems_New\"."},
      {"a record cut short",
       [] {
         // Cut inside the struct, the error names the record class rather than the block.
         TTestItems_Get(0).LoadFromString(1, "<methodResponse><params><param><value><struct>", 1);
       },
       "Failed to parse XML in \"TTestRecord\"."},
      {"a text for an integer",
       [] {
         TTestItems_New(0).LoadFromString(1, Response("<param><value><i4>x1</i4></value></param>"),
                                          1);
       },
       "x1 is not a valid integer value"},
      {"a text for a float",
       [] {
         // Floats need a decimal point; a comma is rejected.
         TTestMixed_Put(1).LoadFromString(1,
                                          "<methodCall><params><param><value><double>1,5"
                                          "</double></value></param></params></methodCall>",
                                          1);
       },
       "1,5 is not a valid floating point value"},
      {"a boolean number for an integer",
       [] {
         // A boolean element holding 1 is rejected for an Integer, and its text ends the message.
         TTestItems_New(0).LoadFromString(
             1, Response("<param><value><boolean>1</boolean></value></param>"), 1);
       },
       "Invalid value for property \"Return\" in object \"TTestItems_New\": 1"},
      {"a string for an integer",
       [] { TTestItems_New(0).LoadFromString(1, Response("<param><value>12</value></param>"), 1); },
       "Invalid value for property \"Return\" in object \"TTestItems_New\": 12"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ErrorOf(c.action), c.message) << c.name;

  // A boolean true fills an Integer; a value that fails leaves the fields read before it.
  TTestItems_New created(0);
  // TRUE in capitals is accepted for an Integer and gives 1.
  created.LoadFromString(1, Response("<param><value><boolean>TRUE</boolean></value></param>"), 1);
  EXPECT_EQ(created.Return, 1);
}

TEST(RpcXmlForm, DateTimeTexts) {
  TTestMixed_Put put(1);
  // Presets When to -1 so that a result of 0 proves the reader wrote zero rather than left the
  // field alone.
  auto read = [&](const std::string& text) {
    put.When = TDateTime(-1);
    put.LoadFromString(1,
                       "<methodCall><params><param><value><dateTime.iso8601>" + text +
                           "</dateTime.iso8601></value></param></params></methodCall>",
                       1);
    return put.When.Value;
  };
  // Half a day past 36526 is noon, read back as 36526.5.
  EXPECT_EQ(read("20000101T12:00:00"), 36526.5);
  // A trailing Z is accepted and the date taken as it stands.
  EXPECT_EQ(read("19991231T00:00:00Z"), 36525.0);
  EXPECT_EQ(read("00000000T00:00:00"), 0.0);
  // Month 0, 31 February, the dashed date form and arbitrary text all read as date 0 instead of
  // raising an error.
  EXPECT_EQ(read("20000001T00:00:00"), 0.0);
  EXPECT_EQ(read("20000231T00:00:00"), 0.0);
  EXPECT_EQ(read("2000-01-01"), 0.0);
  EXPECT_EQ(read("garbage-garbage-x"), 0.0);
}

TEST(RpcXmlForm, FaultReader) {
  TVelRpcXmlResponse response;
  // Member names FAULTCODE and faultString match without regard to case, and int is accepted for
  // the code.
  response.Parse(
      "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
      "<member><name>FAULTCODE</name><value><int>701</int></value></member>"
      "<member><name>faultString</name><value>Gruppe \xC3\xA4 gesperrt</value></member>"
      "</struct></value></fault></methodResponse>");
  EXPECT_TRUE(response.IsFault());
  EXPECT_EQ(response.FaultCode, 701);
  EXPECT_EQ(response.FaultString, "Gruppe \xE4 gesperrt");

  // Parsing a normal response afterwards clears the fault.
  response.Parse(Response("<param><value><i4>1</i4></value></param>"));
  EXPECT_FALSE(response.IsFault());

  const char* const invalid[] = {
      // a fault code without a type element is not recognised
      "<methodResponse><fault><value><struct><member><name>faultCode</name><value>12</value>"
      "</member></struct></value></fault></methodResponse>",
      "<methodResponse></methodResponse>",
      "<methodResponse><fault><value><struct><member><name>faultCode</name><value><i4>3</i4>",
      "not xml at all",
      "",
  };
  // Every malformed document, the empty one included, gives the same message.
  for (const char* document : invalid) {
    EXPECT_EQ(ErrorOf([&] { response.Parse(document); }),
              "Failed to parse XML: Invalid method response.")
        << document;
  }
}

TEST(RpcXmlForm, EntityExpansionIsLimited) {
  // Entity a holds 20 characters and each entity from b to k holds ten references to the one
  // before, so &k; would expand to 20 * 10^10 = 2 * 10^11 characters.
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">";
  char previous = 'a';
  for (char name = 'b'; name <= 'k'; ++name) {
    bomb += std::string("<!ENTITY ") + name + " \"";
    for (int i = 0; i < 10; ++i)
      bomb += std::string("&") + previous + ";";
    bomb += "\">";
    previous = name;
  }
  bomb += "]><methodResponse><params><param><value>&k;</value></param></params></methodResponse>";
  TTestUsers_GetUserInfo get(0);
  // The reader refuses the document with its ordinary parse message instead of expanding it.
  EXPECT_EQ(ErrorOf([&] { get.LoadFromString(1, bomb, 1); }),
            "Failed to parse XML in \"TTestUsers_GetUserInfo\".");
}

}  // namespace
