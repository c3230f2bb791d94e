#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "rpc/values/vel_rpcfill.h"
#include "values_records.h"

namespace {

// Every class of the test tables, filled, survives each form field for field.
TEST(RpcValueRoundTrip, FilledInstancesSurviveEveryForm) {
  const TVelRpcClassInfo* const classes[] = {
      &TTestRecord::StaticClass(),         &TTestLockData::StaticClass(),
      &TTestContactAddress::StaticClass(), &TTestAddressList::StaticClass(),
      &TVelRpcIntegerArray::StaticClass(), &TVelRpcStringArray::StaticClass(),
      &TTestMixed_Put::StaticClass(),      &TTestItems_New::StaticClass(),
      &TTestItemChanged::StaticClass()};
  for (const TVelRpcClassInfo* cls : classes) {
    for (const uint8_t format : {VEL_RPC_BINARY, VEL_RPC_XML, VEL_RPC_JSON}) {
      for (const uint32_t seed : {1u, 2u}) {
        const auto original = cls->Create(0);  // parameter blocks as outgoing calls
        FillForTest(*original, seed);
        const auto copy = RoundTripForTest(*original, format);
        EXPECT_EQ(FieldDifference(*original, *copy), "")
            << cls->Name << " format " << int{format} << " seed " << seed;
      }
    }
  }
}

TEST(RpcValueRoundTrip, FillerReachesEveryField) {
  TTestRecord record;
  FillForTest(record, 5);
  for (const TVelRpcField* field : record.Fields()) {
    switch (field->Kind) {
      case TVelFieldKind::Float:
      case TVelFieldKind::DateTime:
        EXPECT_NE(field->GetFloat(record), 0.0) << field->Name;
        break;
      case TVelFieldKind::String:
      case TVelFieldKind::Binary: {
        const std::string& text = field->GetText(record);
        EXPECT_NE(text.find('\xE4'), std::string::npos) << field->Name;
        break;
      }
      case TVelFieldKind::Nested: {
        const TVelRpcItem* nested = field->GetNested(record).Item();
        ASSERT_NE(nested, nullptr) << field->Name;
        if (const auto* array = dynamic_cast<const TVelRpcArray*>(nested)) {
          EXPECT_GT(array->Count(), 0) << field->Name;
        }
        break;
      }
      default:
        EXPECT_NE(field->GetNumber(record), 0) << field->Name;
    }
  }
  // A difference anywhere is found and named.
  TTestRecord other;
  other.Assign(record);
  EXPECT_EQ(FieldDifference(record, other), "");
  other.Recipients->Items(1).Text += "x";
  EXPECT_NE(FieldDifference(record, other).find("TTestRecord.Recipients[1].Text"),
            std::string::npos);
}

// A server's binary answer may hold any bits in a Float or DateTime field. The binary form keeps
// them; the text forms write what they cannot carry (not a finite number, no date of the
// calendar) as 0, so that their readers, and the server's, take the text.
TEST(RpcValueRoundTrip, NonFiniteNumbersAndDatesBeyondTheCalendar) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct TCase {
    double amount, created;
  };
  for (const TCase c :
       {TCase{kNaN, kNaN}, TCase{-kNaN, -kNaN}, TCase{kInf, kInf}, TCase{-kInf, -kInf},
        TCase{0.0, 1e300}, TCase{0.0, -1e20}, TCase{0.0, 2958466.0}}) {
    const std::string label = std::to_string(c.amount) + " " + std::to_string(c.created);
    TTestRecord record;
    record.Amount = c.amount;
    record.Created = TDateTime(c.created);
    for (const uint8_t format : {VEL_RPC_XML, VEL_RPC_JSON}) {
      EXPECT_EQ(record.SaveToString(format), "") << label << " format " << int{format};
      TVelRpcStringArray names;
      TTestMixed_Put zero(0), put(0);
      zero.Names.reset(&names);
      put.Names.reset(&names);
      put.Amount = c.amount;
      put.When = TDateTime(c.created);
      EXPECT_EQ(put.SaveToString(format), zero.SaveToString(format))
          << label << " format " << int{format};
    }
    const auto copy = RoundTripForTest(record, VEL_RPC_BINARY);
    EXPECT_EQ(FieldDifference(record, *copy), "") << label;
    const auto& back = static_cast<const TTestRecord&>(*copy);
    EXPECT_EQ(std::bit_cast<uint64_t>(back.Amount), std::bit_cast<uint64_t>(c.amount)) << label;
    EXPECT_EQ(std::bit_cast<uint64_t>(back.Created.Value), std::bit_cast<uint64_t>(c.created))
        << label;
  }
  // A NaN still differs from every number, and from a NaN of another field.
  TTestRecord a, b;
  a.Created = TDateTime(kNaN);
  EXPECT_EQ(FieldDifference(a, b).rfind("TTestRecord.Created: ", 0), 0u);
  b.Created = TDateTime(kNaN);
  EXPECT_EQ(FieldDifference(a, b), "");
  a.Amount = kNaN;
  b.Amount = 1.0;
  EXPECT_EQ(FieldDifference(a, b).rfind("TTestRecord.Amount: ", 0), 0u);
}

}  // namespace
