/*
 * Generates test data for record classes and checks that it survives a save and a load.
 * FillForTest walks the item's shape and gives each field a value derived from a per-field number
 * k, so fields of one object differ. RoundTripForTest saves through SaveToString in a chosen
 * format and loads the text into a fresh object of the same class. FieldDifference walks two
 * objects side by side and reports the path of the first mismatch. All three leave the Return
 * field of parameter blocks alone.
 */
#include "rpc/values/vel_rpcfill.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "rpc/values/vel_rpcitem.h"
#include "rpc/values/vel_rpcjson.h"
#include "rpc/values/vel_rpcxml.h"
#include "text/vel_datetime.h"

namespace {

std::string TextFor(uint32_t seed) {
  // 0x80-0xFF bytes that Windows-1252 defines, markup characters and the system's line break.
  std::string text =
      "Wert " + std::to_string(seed) + " \x80\x84\x8A\x9F\xA0\xC4\xE4\xF6\xFC\xDF\xFF";
  text += " <b>&amp;\"'\tZeile\r\nEnde";
  return text;
}

// Returns 256 bytes holding each byte value once, rotated by seed; seed 1 runs 0x01, 0x02, up to
// 0xFF, then 0x00.
std::string BytesFor(uint32_t seed) {
  std::string bytes;
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>((i + seed) & 0xFF);
  return bytes;
}

// Only a parameter block has a Return field, and the pointer comparison picks out that exact
// field.
bool IsReturn(const TVelRpcItem& item, const TVelRpcField& field) {
  const auto* params = dynamic_cast<const TVelRpcParameters*>(&item);
  return params && params->ReturnField() == &field;
}

}  // namespace

void FillForTest(TVelRpcItem& item, uint32_t seed) {
  const auto shape = item.ClassType().Shape;
  if (shape == TVelRpcShape::IntegerArray) {
    auto& array = static_cast<TVelRpcIntegerArray&>(item);
    // Seed 0 gives 1, -7 and 2147483647, the largest int32.
    array.Add(static_cast<int32_t>(seed + 1));
    array.Add(-static_cast<int32_t>(seed % 1000) - 7);
    array.Add(2147483647);
    return;
  }
  if (shape == TVelRpcShape::StringArray) {
    auto& array = static_cast<TVelRpcStringArray&>(item);
    array.Add(TextFor(seed));
    array.Add("zwei \xE4");
    return;
  }
  if (shape == TVelRpcShape::StructArray) {
    auto& array = static_cast<TVelRpcStructArray&>(item);
    if (!array.ItemClass) return;
    // Element seeds seed*3+1 and seed*3+2 keep siblings distinct; seed 0 gives 1 and 2.
    for (uint32_t i = 0; i < 2; ++i)
      FillForTest(array.AddNewItem(), seed * 3 + i + 1);
    return;
  }
  uint32_t n = 0;
  for (const TVelRpcField* field : item.Fields()) {
    // n counts every field, the skipped Return included, so k differs per position; seed 0 gives
    // k=1 for the first field.
    const uint32_t k = seed * 131 + ++n;
    if (IsReturn(item, *field)) continue;
    switch (field->Kind) {
      case TVelFieldKind::Integer:
        // Odd k gives a positive value and even k a negative one: k=1 gives 2, k=2 gives -3.
        field->SetNumber(item, (k % 2 ? 1 : -1) * static_cast<int64_t>(k % 100000 + 1));
        break;
      case TVelFieldKind::Enumeration:
        // With High 3 and k=5 this gives 1 + 5 % 3 = 3.
        field->SetNumber(item, field->High > 0 ? 1 + k % static_cast<uint32_t>(field->High) : 0);
        break;
      case TVelFieldKind::Boolean:
        field->SetNumber(item, 1);
        break;
      case TVelFieldKind::Set:
        field->SetNumber(item, (k % 5) + 1);
        break;
      case TVelFieldKind::Float:
        field->SetFloat(item, (k % 2 ? 1 : -1) * (static_cast<double>(k % 10000) + 1.25));
        break;
      case TVelFieldKind::DateTime: {
        // Days stop at 28 so every month is valid; years run from 2000 to 2029 and milliseconds
        // stay 0.
        TDateTimeParts parts{2000 + static_cast<int>(k % 30),
                             1 + static_cast<int>(k % 12),
                             1 + static_cast<int>(k % 28),
                             static_cast<int>(k % 24),
                             static_cast<int>(k % 60),
                             static_cast<int>((k + 7) % 60),
                             0};
        field->SetFloat(item, EncodeDateTime(parts).Value);
        break;
      }
      case TVelFieldKind::String:
        field->Text(item) = TextFor(k);
        break;
      case TVelFieldKind::Binary:
        field->Text(item) = BytesFor(k);
        break;
      case TVelFieldKind::Int64:
        // k=1 gives 1000006000009, which needs more than 32 bits.
        field->SetNumber(item, static_cast<int64_t>(k) * 1000003LL * 1000003LL);
        break;
      case TVelFieldKind::Nested: {
        TVelNestedBase& nested = field->Nested(item);
        // A missing nested object is created from the field's class before it is filled.
        if (!nested) nested.SetOwned(field->NestedClass().Create());
        FillForTest(*nested.Item(), k);
        break;
      }
    }
  }
}

namespace {

std::string Diff(const TVelRpcItem& a, const TVelRpcItem& b, const std::string& path) {
  // Classes match only when both items refer to the same class record object.
  if (&a.ClassType() != &b.ClassType()) {
    return path + ": class " + a.ClassName() + " vs " + b.ClassName();
  }
  const auto shape = a.ClassType().Shape;
  if (shape == TVelRpcShape::IntegerArray || shape == TVelRpcShape::StringArray ||
      shape == TVelRpcShape::StructArray) {
    const auto& x = static_cast<const TVelRpcArray&>(a);
    const auto& y = static_cast<const TVelRpcArray&>(b);
    // Arrays compare their counts first, then their elements: struct elements recursively,
    // integers and strings through their GetAsString text.
    if (x.Count() != y.Count()) {
      return path + ": " + std::to_string(x.Count()) + " vs " + std::to_string(y.Count()) +
             " elements";
    }
    for (int i = 0; i < x.Count(); ++i) {
      const std::string at = path + "[" + std::to_string(i) + "]";
      if (shape == TVelRpcShape::StructArray) {
        std::string d = Diff(static_cast<const TVelRpcStructArray&>(a).ItemAt(i),
                             static_cast<const TVelRpcStructArray&>(b).ItemAt(i), at);
        if (!d.empty()) return d;
      } else if (x.GetAsString(i) != y.GetAsString(i)) {
        return at + ": \"" + x.GetAsString(i) + "\" vs \"" + y.GetAsString(i) + "\"";
      }
    }
    return {};
  }
  for (const TVelRpcField* field : a.Fields()) {
    const std::string at = path + "." + field->Name;
    if (IsReturn(a, *field)) continue;
    switch (field->Kind) {
      case TVelFieldKind::Integer:
      case TVelFieldKind::Enumeration:
      case TVelFieldKind::Boolean:
      case TVelFieldKind::Set:
      case TVelFieldKind::Int64:
        if (field->GetNumber(a) != field->GetNumber(b)) {
          return at + ": " + std::to_string(field->GetNumber(a)) + " vs " +
                 std::to_string(field->GetNumber(b));
        }
        break;
      case TVelFieldKind::Float:
      case TVelFieldKind::DateTime: {
        const double x = field->GetFloat(a), y = field->GetFloat(b);
        // The binary form carries any bits, NaN included, and two NaNs never compare equal.
        const bool same =
            std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y) ||
            (field->Kind == TVelFieldKind::Float ? x == y : std::fabs(x - y) < 1.0 / 86400000);
        if (!same) return at + ": " + std::to_string(x) + " vs " + std::to_string(y);
        break;
      }
      case TVelFieldKind::String:
      case TVelFieldKind::Binary:
        if (field->GetText(a) != field->GetText(b)) {
          return at + ": \"" + field->GetText(a) + "\" vs \"" + field->GetText(b) + "\"";
        }
        break;
      case TVelFieldKind::Nested: {
        const TVelRpcItem* x = field->GetNested(a).Item();
        const TVelRpcItem* y = field->GetNested(b).Item();
        // Two absent nested objects count as equal, while one absent object is a difference.
        if (!x || !y) {
          if (x != y) return at + ": present in one only";
          break;
        }
        std::string d = Diff(*x, *y, at);
        if (!d.empty()) return d;
        break;
      }
    }
  }
  return {};
}

}  // namespace

std::string FieldDifference(const TVelRpcItem& a, const TVelRpcItem& b) {
  return Diff(a, b, a.ClassName());
}

std::unique_ptr<TVelRpcItem> RoundTripForTest(const TVelRpcItem& item, uint8_t format) {
  const TVelRpcClassInfo& cls = item.ClassType();
  std::unique_ptr<TVelRpcItem> copy = cls.Create();  // parameter blocks in mode 1
  const bool params = cls.Shape == TVelRpcShape::Parameters;
  // The item is saved as it stands, a parameter block in its own mode, so only its savable fields
  // reach the text.
  std::string text = item.SaveToString(format);
  if (format == VEL_RPC_BINARY) {
    copy->LoadFromString(format, text, 1);
  } else if (format == VEL_RPC_XML) {
    // A parameter block's text is wrapped in a request envelope named RoundTrip and read from its
    // start. Other values skip reader events up to the first element start.
    if (params) text = TVelRpcXmlRequest{"RoundTrip"}.Build(text);
    TVelXmlReader reader(text);
    while (!params && !reader.AtEnd() && reader.Current().Kind != TVelXmlEvent::Start) {
      reader.Next();
    }
    // When the text holds no element, the copy stays as Create left it.
    if (!reader.AtEnd()) copy->LoadFromXml(reader);
  } else {
    if (params) text = TVelRpcJsonRequest{"RoundTrip"}.Build(text);
    // Empty JSON text is not parsed, which leaves the copy as created.
    if (!text.empty()) {
      TVelJsonReader reader(text);
      copy->LoadFromJson(reader);
    }
  }
  return copy;
}
