/*
 * Tests TVelSourceQuery and TVelSourceConnection without a database server. It covers how named
 * integer parameters are written into the SQL text, the errors for unknown or missing parameters,
 * a query on a closed connection, and a connection to a port where nothing listens.
 */
#include <gtest/gtest.h>

#include "engine/vel_sourcedb.h"

namespace {

// Returns the what() text of the thrown std::exception, or an empty string when nothing is thrown,
// so an expected message is compared as a plain string.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Parameters are integers written in by the class; nothing else of the text ever changes.
TEST(SourceQueryParameters, ExpansionTable) {
  TVelSourceConnection connection;
  TVelSourceQuery query(connection);
  struct Case {
    const char* sql;
    int32_t id;
    const char* expected;
  };
  // A negative value goes in parentheses, so "-:id" with the lowest int32 gives "-(-2147483648)"
  // rather than a double minus. Names match regardless of case, and each occurrence is replaced.
  // ":id" stays as it is inside quotes, brackets and comments, after a second colon, or after a
  // letter.
  const Case cases[] = {
      {"SELECT * FROM \"dbo\".\"tFile\" WHERE \"dbo\".\"tFile\".\"kFile\"=:id", 4711,
       "SELECT * FROM \"dbo\".\"tFile\" WHERE \"dbo\".\"tFile\".\"kFile\"=4711"},
      {"SELECT 1 WHERE a=:id;", -1, "SELECT 1 WHERE a=(-1);"},
      {"SELECT 1 WHERE a=-:id", -2147483647 - 1, "SELECT 1 WHERE a=-(-2147483648)"},
      {"SELECT 1 WHERE a=:ID OR b=:id", 7, "SELECT 1 WHERE a=7 OR b=7"},
      {"SELECT ':id', \":id\", [:id] WHERE x=:id", 3, "SELECT ':id', \":id\", [:id] WHERE x=3"},
      {"SELECT 'it''s :id' -- :id\nWHERE x=:id /* :id */", 5,
       "SELECT 'it''s :id' -- :id\nWHERE x=5 /* :id */"},
      {"SELECT x::id, y:id WHERE z=:id", 9, "SELECT x::id, y:id WHERE z=9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    query.SetSQL(c.sql);
    query.SetParam("id", c.id);
    EXPECT_EQ(query.ExpandedSQL(), c.expected);
  }
}

TEST(SourceQueryParameters, UnknownAndMissingParametersFail) {
  TVelSourceConnection connection;
  TVelSourceQuery query(connection);
  query.SetSQL("SELECT * FROM t WHERE a=:id");
  EXPECT_EQ(ErrorOf([&] { query.SetParam("name", 1); }), "Parameter 'name' not found");
  // With no value set, expansion fails and names the parameter that lacks one.
  EXPECT_EQ(ErrorOf([&] { query.ExpandedSQL(); }), "No value for parameter 'id'");
  query.SetParam("id", 1);
  query.SetSQL("SELECT * FROM t WHERE a=:id");  // a new statement forgets the old value
  EXPECT_EQ(ErrorOf([&] { query.ExpandedSQL(); }), "No value for parameter 'id'");
}

// Open fails on a connection that was never connected. The query then stays inactive, empty and at
// Eof, and both field lookups throw.
TEST(SourceQuery, ClosedConnectionAndEmptyResult) {
  TVelSourceConnection connection;
  TVelSourceQuery query(connection);
  query.SetSQL("SELECT 1");
  EXPECT_EQ(ErrorOf([&] { query.Open(); }), "Connection is not opened");
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.RecordCount(), 0);
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(ErrorOf([&] { query.FieldByName("x"); }), "Field 'x' not found");
  EXPECT_EQ(ErrorOf([&] { query.Fields(0); }), "List index out of bounds (0)");
}

TEST(SourceConnection, UnreachableServerNamesTheLibrarysReason) {
  TVelSourceConnection connection;
  connection.Server = "127.0.0.1";
  connection.Port = 1;  // nothing listens there
  connection.LoginTimeout = 5;
  connection.Username = "sa";
  connection.Password = "pw";
  // Only "connect" is required in the message, since its full text comes from the library.
  const std::string error = ErrorOf([&] { connection.Connect(); });
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.find("connect"), std::string::npos) << error;
  EXPECT_FALSE(connection.Connected());
}

}  // namespace
