#include <gtest/gtest.h>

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

}  // namespace
