#include <gtest/gtest.h>

#include "rpc/values/vel_rpcfill.h"
#include "values_records.h"

namespace {

TEST(RpcValueModel, FieldTableInWireOrderWithBaseFieldsFirst) {
  const auto fields = TTestContactAddress::StaticClass().Fields();
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_STREQ(fields[0]->Name, "Text");
  EXPECT_STREQ(fields[1]->Name, "ContactRef");
  EXPECT_STREQ(fields[2]->Name, "Primary");
  EXPECT_EQ(fields[2]->Kind, TVelFieldKind::Boolean);
  EXPECT_TRUE(TTestContactAddress::StaticClass().InheritsFrom(TTestAddress::StaticClass()));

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
  EXPECT_EQ(all[3]->High, 2);
  EXPECT_STREQ(all[13]->Name, "Body Text");
  EXPECT_EQ(&all[12]->NestedClass(), &TTestAddressList::StaticClass());
}

}  // namespace
