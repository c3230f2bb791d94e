// Test support: fills any record, list or array of the value model from its field table alone, and
// compares two of them field by field. Every filled scalar is non-zero, every list gets elements,
// strings carry bytes 0x80-0xFF that exist in Windows-1252 and binaries every byte value, so a
// field that is lost, shifted or converted shows up in the comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "rpc/values/vel_rpcitem.h"

namespace rpc_test {

// Windows-1252 text with high characters (euro sign, Y with diaeresis, a umlaut, y with
// diaeresis) and a CR LF line break.
inline std::string HighText(int seed) {
  return "T\x80\x9F\xE4\xFF\r\n" + std::to_string(seed);
}

// Every byte value 0x80-0xFF plus a NUL and the seed.
inline std::string HighBytes(int seed) {
  std::string bytes(1, '\0');
  for (int b = 0x80; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
  bytes += std::to_string(seed);
  return bytes;
}

inline void Fill(TVelRpcItem& item, int seed);

inline void FillNested(TVelNestedBase& nested, const TVelRpcClassInfo& cls, int seed) {
  if (!nested) nested.SetOwned(cls.Create());
  Fill(*nested.Item(), seed);
}

// Sets every field of a record (creating absent nested objects) or gives an array two elements.
inline void Fill(TVelRpcItem& item, int seed) {
  const TVelRpcClassInfo& cls = item.ClassType();
  switch (cls.Shape) {
    case TVelRpcShape::IntegerArray: {
      auto& array = static_cast<TVelRpcIntegerArray&>(item);
      array.Add(seed + 1);
      array.Add(-(seed + 2));
      return;
    }
    case TVelRpcShape::StringArray: {
      auto& array = static_cast<TVelRpcStringArray&>(item);
      array.Add(HighText(seed));
      array.Add(HighText(seed + 1));
      return;
    }
    case TVelRpcShape::StructArray: {
      auto& array = static_cast<TVelRpcStructArray&>(item);
      for (int i = 0; i < 2; ++i) {
        auto element = array.ItemClass->Create();
        Fill(*element, seed * 10 + i);
        array.AddItem(std::move(element));
      }
      return;
    }
    case TVelRpcShape::Record:
    case TVelRpcShape::Parameters:
      break;
  }
  int index = 0;
  for (const TVelRpcField* field : item.Fields()) {
    const int v = seed * 100 + ++index;
    switch (field->Kind) {
      case TVelFieldKind::Integer:
        field->SetNumber(item, index % 2 ? v : -v);
        break;
      case TVelFieldKind::Enumeration:
        field->SetNumber(item, 1 + v % field->High);
        break;
      case TVelFieldKind::Boolean:
        field->SetNumber(item, 1);
        break;
      case TVelFieldKind::Set:
        // Elements 0 and 1 exist in every set of the interface.
        field->SetNumber(item, 1 + v % 3);
        break;
      case TVelFieldKind::Float:
        field->SetFloat(item, v + 0.5);
        break;
      case TVelFieldKind::DateTime:
        // Whole seconds: the XML-RPC date-time form has no fractions of a second.
        field->SetFloat(item, 45000 + v + 0.75);
        break;
      case TVelFieldKind::Int64:
        field->SetNumber(item, (int64_t{1} << 40) * (index % 2 ? v : -v));
        break;
      case TVelFieldKind::String:
        field->Text(item) = HighText(v);
        break;
      case TVelFieldKind::Binary:
        field->Text(item) = HighBytes(v);
        break;
      case TVelFieldKind::Nested:
        FillNested(field->Nested(item), field->NestedClass(), v);
        break;
    }
  }
}

// Reports every difference between two objects of the same class through gtest, naming the
// path of the field.
inline void ExpectSame(const TVelRpcItem& expected, const TVelRpcItem& actual,
                       const std::string& path) {
  const TVelRpcClassInfo& cls = expected.ClassType();
  ASSERT_EQ(&cls, &actual.ClassType()) << path;
  switch (cls.Shape) {
    case TVelRpcShape::IntegerArray:
    case TVelRpcShape::StringArray: {
      const auto& a = static_cast<const TVelRpcArray&>(expected);
      const auto& b = static_cast<const TVelRpcArray&>(actual);
      ASSERT_EQ(a.Count(), b.Count()) << path;
      for (int i = 0; i < a.Count(); ++i) {
        EXPECT_EQ(a.GetAsString(i), b.GetAsString(i)) << path << "[" << i << "]";
      }
      return;
    }
    case TVelRpcShape::StructArray: {
      const auto& a = static_cast<const TVelRpcStructArray&>(expected);
      const auto& b = static_cast<const TVelRpcStructArray&>(actual);
      ASSERT_EQ(a.Count(), b.Count()) << path;
      for (int i = 0; i < a.Count(); ++i) {
        ExpectSame(a.ItemAt(i), b.ItemAt(i), path + "[" + std::to_string(i) + "]");
      }
      return;
    }
    case TVelRpcShape::Record:
    case TVelRpcShape::Parameters:
      break;
  }
  for (const TVelRpcField* field : expected.Fields()) {
    const std::string at = path + "." + field->Name;
    switch (field->Kind) {
      case TVelFieldKind::Integer:
      case TVelFieldKind::Enumeration:
      case TVelFieldKind::Boolean:
      case TVelFieldKind::Set:
      case TVelFieldKind::Int64:
        EXPECT_EQ(field->GetNumber(expected), field->GetNumber(actual)) << at;
        break;
      case TVelFieldKind::Float:
      case TVelFieldKind::DateTime:
        EXPECT_EQ(field->GetFloat(expected), field->GetFloat(actual)) << at;
        break;
      case TVelFieldKind::String:
      case TVelFieldKind::Binary:
        EXPECT_EQ(field->GetText(expected), field->GetText(actual)) << at;
        break;
      case TVelFieldKind::Nested: {
        const TVelNestedBase& a = field->GetNested(expected);
        const TVelNestedBase& b = field->GetNested(actual);
        ASSERT_EQ(static_cast<bool>(a), static_cast<bool>(b)) << at;
        if (a) ExpectSame(*a.Item(), *b.Item(), at);
        break;
      }
    }
  }
}

}  // namespace rpc_test
