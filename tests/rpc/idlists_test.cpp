/*
 * Checks three value types. The task number combines a prefix and a ten-character code into text
 * ending in a two-digit checksum. The ID list maps int keys to int values sorted by key and keeps
 * the first value given for a key. The integer list is a sorted set of ints whose capacity grows
 * in steps. For both lists, a failed Find still sets the index to the insertion position, and
 * reads outside the range return 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "rpc/api/vel_idintegerlist.h"
#include "rpc/api/vel_integerlist.h"
#include "rpc/api/vel_tasknumber.h"

namespace {

// Per the cases, digits count their value and capital letters count 10 to 35, so A000000009 gives
// 10 + 9 = 19. The sum is taken mod 100 and written as two digits. A code that is not exactly ten
// characters long gets an empty checksum.
TEST(TaskNumber, ChecksumAndNumber) {
  struct Case {
    const char* code;
    const char* checksum;
  } cases[] = {
      {"ZZZZZZZZZZ", "50"},  // 350 mod 100
      {"0000000001", "01"},
      {"0000000000", "00"},
      {"AAAAAAAAAA", "00"},  // 100 mod 100
      {"A000000009", "19"},
      {"aaaaaaaaaa", "70"},  // other characters count their byte value: 970
      {"000000000\xFF", "55"},
      {"", ""},
      {"123456789", ""},
      {"12345678901", ""},
  };
  for (const Case& c : cases) {
    TVelTaskNumber number;
    number.Code = c.code;
    EXPECT_EQ(number.Checksum(), c.checksum) << c.code;
  }
  // A fresh number has prefix 'T' and an empty code. AsString joins prefix, code and checksum with
  // hyphens.
  TVelTaskNumber number;
  EXPECT_EQ(number.Prefix, 'T');
  EXPECT_EQ(number.Code, "");
  number.Code = "0000000001";
  EXPECT_EQ(number.AsString(), "T-0000000001-01");
  number.Prefix = 'X';
  number.Code = "ZZZZZZZZZZ";
  EXPECT_EQ(number.AsString(), "X-ZZZZZZZZZZ-50");
}

TEST(TaskNumber, GenerateDrawsOneCodeAndKeepsIt) {
  TVelTaskNumber number;
  number.Generate();
  const std::string code = number.Code;
  ASSERT_EQ(code.size(), 10u);
  EXPECT_TRUE(std::all_of(code.begin(), code.end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }));
  // A second Generate keeps the existing code. The text is then 1 + 1 + 10 + 1 + 2 = 15
  // characters.
  number.Generate();
  EXPECT_EQ(number.Code, code);
  EXPECT_EQ(number.AsString().size(), 15u);
  TVelTaskNumber other;
  other.Generate();
  EXPECT_NE(other.Code, code);
}

// Adding a key that is already present returns the existing entry's index and leaves its value
// unchanged.
TEST(IDIntegerList, FirstValueOfAKeyIsKept) {
  TVelIDIntegerList list;
  const int first = list.Add(7, 700);
  EXPECT_EQ(list.Add(7, 999), first);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Values(first), 700);
  int index = -1;
  ASSERT_TRUE(list.Find(7, index));
  EXPECT_EQ(index, first);
}

TEST(IDIntegerList, KeysSortAscendingWithNegativesFirst) {
  TVelIDIntegerList list;
  // The keys include both int extremes, checking that the ordering holds there. Values are key /
  // 3, which truncates toward zero, so -1 maps to 0.
  const int keys[] = {5, -3, 2147483647, 0, -2147483647 - 1, 12, -1};
  for (int key : keys)
    list.Add(key, key / 3);
  ASSERT_EQ(list.Count(), 7);
  const int sorted[] = {-2147483647 - 1, -3, -1, 0, 5, 12, 2147483647};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(list.Keys(i), sorted[i]);
    EXPECT_EQ(list.Values(i), sorted[i] / 3);
  }
  int index = -1;
  EXPECT_FALSE(list.Find(1, index));
  EXPECT_EQ(index, 4);  // insertion position: before 5
  EXPECT_FALSE(list.Find(-2147483647, index));
  // -2147483647 falls between the minimum at index 0 and -3 at index 1.
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find(2147483646, index));
  EXPECT_EQ(index, 6);
  EXPECT_EQ(list.Values(-1), 0);
  EXPECT_EQ(list.Values(7), 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear releases storage as well as entries. On the empty list, a failed Find gives insertion
  // index 0.
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_FALSE(list.Find(5, index));
  EXPECT_EQ(index, 0);
}

TEST(IntegerList, MatchesASortedSetUnderRandomInsertions) {
  // The fixed seed keeps the run reproducible. 2000 draws from 1001 values make duplicates
  // certain, and Add must return the value's index whether it was inserted or already present.
  std::mt19937 random(42);
  std::uniform_int_distribution<int> value(-500, 500);
  TVelIntegerList list;
  std::set<int> reference;
  for (int i = 0; i < 2000; ++i) {
    const int v = value(random);
    const int index = list.Add(v);
    reference.insert(v);
    ASSERT_EQ(list.Items(index), v);
  }
  ASSERT_EQ(list.Count(), static_cast<int>(reference.size()));
  int i = 0;
  for (int v : reference) {
    EXPECT_EQ(list.Items(i), v);
    int found = -1;
    EXPECT_TRUE(list.Find(v, found));
    EXPECT_EQ(found, i);
    ++i;
  }
  EXPECT_EQ(list.Items(-1), 0);
  EXPECT_EQ(list.Items(list.Count()), 0);
}

TEST(IntegerList, CapacityGrowsByTheStepRule) {
  TVelIntegerList list;
  std::vector<int> capacities;
  // Growth depends on the current capacity. Up to 8 it adds 4: 0, 4, 8, 12. From there it adds 16
  // until past 64: 28, 44, 60, 76. After that it adds a quarter, rounded down: 76 + 19 = 95, 95 +
  // 23 = 118, 118 + 29 = 147.
  for (int v = 0; v < 130; ++v) {
    const int before = list.Capacity();
    list.Add(v);
    if (list.Capacity() != before) capacities.push_back(list.Capacity());
  }
  // +4 up to 8, +16 from 9 to 64, then a quarter of the capacity.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
  list.Add(5);  // present: no growth
  EXPECT_EQ(list.Capacity(), 147);
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
