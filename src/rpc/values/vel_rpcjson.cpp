/*
 * Carries records, arrays and parameter blocks as JSON and wraps calls in JSON-RPC 1.1 envelopes.
 * Writing goes through WriteForm, which picks the form by the class's shape: records become
 * objects with zero or empty members left out, arrays become lists, and a parameter block becomes
 * bare comma-joined values that Build later puts inside "params". Reading first turns the whole
 * text into a flat token list with the nlohmann SAX parser. The LoadFromJson overrides then walk
 * that list through TVelJsonReader, each one consuming exactly the value it stands on, its closing
 * token included.
 */
#include "rpc/values/vel_rpcjson.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "rpc/values/vel_rpcitem.h"
#include "rpc/values/vel_rpcnumber.h"
#include "text/vel_utils.h"

namespace {

// ---- tokens

// Turns the parser's events into tokens. Strings arrive as UTF-8 with every escape resolved
// (\uXXXX as UTF-16 code units, pairs combined) and go to Windows-1252, "?" for what it lacks.
class TTokenizer : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TTokenizer(std::vector<TVelJsonToken>& tokens) : tokens_(tokens) {}

  bool null() override { return Add(TVelJsonToken::Literal, "null"); }
  bool boolean(bool value) override {
    return Add(TVelJsonToken::Literal, value ? "true" : "false");
  }
  bool number_integer(number_integer_t value) override {
    return Add(TVelJsonToken::Literal, std::to_string(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Add(TVelJsonToken::Literal, std::to_string(value));
  }
  // Uses the number's source text rather than the parsed double, so the digits reach TextToFloat
  // exactly as written.
  bool number_float(number_float_t, const string_t& text) override {
    return Add(TVelJsonToken::Literal, text);
  }
  bool string(string_t& value) override { return Add(TVelJsonToken::String, Utf8ToCp1252(value)); }
  // Returning false from a SAX event ends the parse.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    // Add runs before the push, so a nested object's start token still takes the member name of
    // the enclosing object.
    Add(TVelJsonToken::ObjectStart, {});
    inObject_.push_back(true);
    return true;
  }
  bool key(string_t& name) override {
    key_ = Utf8ToCp1252(name);
    return true;
  }
  bool end_object() override {
    inObject_.pop_back();
    tokens_.push_back({TVelJsonToken::ObjectEnd, {}, {}});
    return true;
  }
  bool start_array(std::size_t) override {
    Add(TVelJsonToken::ArrayStart, {});
    inObject_.push_back(false);
    return true;
  }
  bool end_array() override {
    inObject_.pop_back();
    tokens_.push_back({TVelJsonToken::ArrayEnd, {}, {}});
    return true;
  }
  // VelRpcFail throws, so no value is returned and any tokens gathered so far go unused.
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    VelRpcFail(std::string("Failed to parse JSON: ") + error.what());
  }

 private:
  // A token gets a name only when its innermost container is an object; inside arrays the name
  // stays empty. The key is cleared after each value so that it cannot leak onto the next one.
  bool Add(TVelJsonToken::TKind kind, std::string text) {
    std::string name;
    if (!inObject_.empty() && inObject_.back()) name = std::move(key_);
    key_.clear();
    tokens_.push_back({kind, std::move(name), std::move(text)});
    return true;
  }

  std::vector<TVelJsonToken>& tokens_;
  std::vector<bool> inObject_;
  std::string key_;
};

// ---- writing

std::string Quote(std::string_view text) {
  const std::string utf8 = Cp1252ToUtf8(text);
  std::string out = "\"";
  out.reserve(utf8.size() + 2);
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Subtracts 25569 days and scales by 86400 seconds per day. For example 25570.5 gives 1.5 days,
// which is 129600 seconds. The result is rounded to a whole number and printed with no decimals.
std::string UnixSeconds(double value) {
  const double seconds = std::nearbyint((value - 25569.0) * 86400.0);  // ties to even
  char text[40];
  std::snprintf(text, sizeof text, "%.0f", seconds);
  return text;
}

// A Set prints as its unsigned 32-bit bit pattern, so the element with ordinal 31 gives
// 2147483648.
std::string NumberText(const TVelRpcField& field, const TVelRpcItem& item) {
  const int64_t value = field.GetNumber(item);
  return std::to_string(field.Kind == TVelFieldKind::Set ? static_cast<uint32_t>(value) : value);
}

void WriteForm(const TVelRpcItem& item, std::string& out);

// Writes into a fresh string, so an empty result means the nested value added nothing. The callers
// rely on this.
std::string NestedForm(const TVelRpcItem& nested) {
  std::string form;
  WriteForm(nested, form);
  return form;
}

// The value of a record member; empty when the member is left out.
std::string MemberValue(const TVelRpcItem& item, const TVelRpcField& field) {
  switch (field.Kind) {
    case TVelFieldKind::Integer:
    case TVelFieldKind::Enumeration:
    case TVelFieldKind::Set:
    case TVelFieldKind::Int64:
      // A zero value is left out of the object entirely, so a reader that is handed the object
      // keeps whatever value its field already held.
      return field.GetNumber(item) == 0 ? "" : NumberText(field, item);
    case TVelFieldKind::Boolean:
      return field.GetNumber(item) == 0 ? "" : "true";
    case TVelFieldKind::Float: {
      const double value = VelTextFormFloat(field, item);
      return value == 0.0 ? "" : FloatToText('.', value);
    }
    case TVelFieldKind::DateTime: {
      const double value = VelTextFormFloat(field, item);
      return value == 0.0 ? "" : UnixSeconds(value);
    }
    case TVelFieldKind::String:
      return field.GetText(item).empty() ? "" : Quote(field.GetText(item));
    case TVelFieldKind::Binary:
      return field.GetText(item).empty() ? ""
                                         : "\"" + Base64Encode(field.GetText(item), false) + "\"";
    case TVelFieldKind::Nested: {
      // A missing nested object or an empty array leaves the member out. A nested record whose
      // members are all defaults also leaves it out, because its form comes back empty.
      const TVelRpcItem* nested = field.GetNested(item).Item();
      if (!nested) return "";
      if (const auto* array = dynamic_cast<const TVelRpcArray*>(nested);
          array && array->Count() == 0) {
        return "";
      }
      return NestedForm(*nested);
    }
  }
  return "";
}

// Unlike MemberValue, this writes every value, even zero, false or empty, because parameters are
// matched by position.
std::string ParamValue(const TVelRpcItem& item, const TVelRpcField& field) {
  switch (field.Kind) {
    case TVelFieldKind::Integer:
    case TVelFieldKind::Enumeration:
    case TVelFieldKind::Set:
    case TVelFieldKind::Int64:
      return NumberText(field, item);
    case TVelFieldKind::Boolean:
      return field.GetNumber(item) == 1 ? "true" : "false";
    case TVelFieldKind::Float:
      return FloatToText('.', VelTextFormFloat(field, item));
    case TVelFieldKind::DateTime:
      return UnixSeconds(VelTextFormFloat(field, item));
    case TVelFieldKind::String:
      return Quote(field.GetText(item));
    case TVelFieldKind::Binary:
      return "\"" + Base64Encode(field.GetText(item), false) + "\"";
    case TVelFieldKind::Nested: {
      const TVelRpcItem* nested = field.GetNested(item).Item();
      if (!nested) {
        // Each position needs a value, so a missing nested object throws instead of being skipped.
        VelRpcFail(VelRpcMessage("Object for property %s is not assigned in object %s.", field.Name,
                                 item.ClassName()));
      }
      std::string form = NestedForm(*nested);
      // Only a record yields an empty form, since arrays always write brackets. That empty form
      // becomes "{}" so that the position is kept.
      if (form.empty()) form = dynamic_cast<const TVelRpcArray*>(nested) ? "[]" : "{}";
      return form;
    }
  }
  return "";
}

void WriteForm(const TVelRpcItem& item, std::string& out) {
  switch (item.ClassType().Shape) {
    case TVelRpcShape::IntegerArray: {
      const auto& array = static_cast<const TVelRpcIntegerArray&>(item);
      out += '[';
      for (int i = 0; i < array.Count(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(array.Items(i));
      }
      out += ']';
      break;
    }
    case TVelRpcShape::StringArray: {
      const auto& array = static_cast<const TVelRpcStringArray&>(item);
      out += '[';
      for (int i = 0; i < array.Count(); ++i) {
        if (i > 0) out += ',';
        out += array.IsBinary() ? "\"" + Base64Encode(array.Items(i), false) + "\""
                                : Quote(array.Items(i));
      }
      out += ']';
      break;
    }
    case TVelRpcShape::StructArray: {
      const auto& array = static_cast<const TVelRpcStructArray&>(item);
      out += '[';
      bool first = true;
      for (int i = 0; i < array.Count(); ++i) {
        const std::string form = NestedForm(array.ItemAt(i));
        // Elements whose form is empty are dropped. For three elements where the second has only
        // default members, two objects are written.
        if (form.empty()) continue;
        if (!first) out += ',';
        out += form;
        first = false;
      }
      out += ']';
      break;
    }
    case TVelRpcShape::Parameters: {
      std::string values;
      for (const TVelRpcField* field : item.Fields()) {
        if (!item.CanSaveField(*field)) continue;
        if (!values.empty()) values += ',';
        values += ParamValue(item, *field);
      }
      // The values carry no brackets of their own; a block with no savable field writes "null".
      out += values.empty() ? "null" : values;
      break;
    }
    case TVelRpcShape::Record: {
      std::string members;
      for (const TVelRpcField* field : item.Fields()) {
        if (!item.CanSaveField(*field)) continue;
        const std::string value = MemberValue(item, *field);
        if (value.empty()) continue;
        // The opening brace comes with the first member, so a record with nothing to write appends
        // nothing at all, not even "{}".
        members += members.empty() ? "{\"" : ",\"";
        members += field->Name;
        members += "\":" + value;
      }
      if (!members.empty()) out += members + "}";
      break;
    }
  }
}

// ---- reading

bool IsContainerStart(const TVelJsonToken& token) {
  return token.Kind == TVelJsonToken::ObjectStart || token.Kind == TVelJsonToken::ArrayStart;
}

// Reads a scalar token's text into a field. The String, Binary and Int64 kinds take the text as it
// is, without the true/false handling.
void StoreText(TVelRpcItem& item, const TVelRpcField& field, const std::string& text) {
  switch (field.Kind) {
    case TVelFieldKind::Integer:
    case TVelFieldKind::Enumeration:
    case TVelFieldKind::Boolean:
    case TVelFieldKind::Set: {
      int64_t value = 0;
      // For ordinal kinds "true" and "false" (any ASCII case) become 1 and 0, and an empty string
      // becomes 0. A Set then goes through its own conversion and any other ordinal through
      // VelTextToInt32.
      if (SameTextAscii(text, "true")) {
        value = 1;
      } else if (SameTextAscii(text, "false") || text.empty()) {
        value = 0;
      } else {
        value =
            field.Kind == TVelFieldKind::Set ? VelTextToInt32Or32Bits(text) : VelTextToInt32(text);
      }
      // SetNumber does no range check of its own, so enumerations and Booleans are checked here
      // before storing.
      if (field.IsRanged()) VelCheckRange(item, field, value);
      field.SetNumber(item, value);
      break;
    }
    case TVelFieldKind::Float:
      field.SetFloat(item, text.empty() ? 0.0 : TextToFloat(text, '.'));
      break;
    case TVelFieldKind::DateTime:
      // Inverse of UnixSeconds: "129600" becomes 1.5 days plus 25569, which is 25570.5.
      field.SetFloat(item, text.empty() ? 0.0 : TextToFloat(text, '.') / 86400.0 + 25569.0);
      break;
    case TVelFieldKind::String:
      field.Text(item) = text;
      break;
    case TVelFieldKind::Binary:
      field.Text(item) = Base64Decode(text);
      break;
    case TVelFieldKind::Int64:
      field.SetNumber(item, text.empty() ? 0 : VelTextToInt64(text));
      break;
    case TVelFieldKind::Nested:
      break;  // a scalar (null) where an object may stand leaves the object alone
  }
}

[[noreturn]] void NotAssigned(const TVelRpcItem& item, const TVelRpcField& field) {
  VelRpcFail(VelRpcMessage(
      "Property \"%s\" is not assigned or has invalid data type while loading json data in "
      "\"%s\".",
      field.Name, item.ClassName()));
}

// Reads the value at the reader's position into a field: containers into its nested object,
// scalars as text.
void ReadField(TVelRpcItem& item, const TVelRpcField& field, TVelJsonReader& reader) {
  // A container can be read only into a Nested field whose object already exists. Any other field,
  // or an empty one, throws.
  const TVelJsonToken& token = reader.Current();
  if (IsContainerStart(token)) {
    TVelRpcItem* nested = field.Kind == TVelFieldKind::Nested ? field.Nested(item).Item() : nullptr;
    if (!nested) NotAssigned(item, field);
    nested->LoadFromJson(reader);
    return;
  }
  // A scalar is a single token, so one step moves past it.
  StoreText(item, field, token.Text);
  reader.Next();
}

// On success the reader stays on the member's value token. Skipping whole values keeps the search
// on the top level, so a "result" inside a nested object is never matched. On failure the reader
// is left on the object's closing token or at the end.
const TVelJsonToken* FindTopMember(TVelJsonReader& reader, std::string_view name) {
  if (reader.AtEnd() || reader.Current().Kind != TVelJsonToken::ObjectStart) return nullptr;
  reader.Next();
  while (!reader.AtEnd() && reader.Current().Kind != TVelJsonToken::ObjectEnd) {
    if (reader.Current().Name == name) return &reader.Current();
    reader.SkipValue();
  }
  return nullptr;
}

}  // namespace

// ---- reader

TVelJsonReader::TVelJsonReader(std::string_view text) {
  TTokenizer tokenizer(tokens_);
  nlohmann::json::sax_parse(text.begin(), text.end(), &tokenizer);
}

// Consumes one value. A scalar is one token; a container runs to its matching end. For example,
// [1,{}] spans five tokens and depth returns to 0 on the last one.
void TVelJsonReader::SkipValue() {
  int depth = 0;
  while (!AtEnd()) {
    const TVelJsonToken::TKind kind = Current().Kind;
    Next();
    if (kind == TVelJsonToken::ObjectStart || kind == TVelJsonToken::ArrayStart) {
      ++depth;
    } else if (kind == TVelJsonToken::ObjectEnd || kind == TVelJsonToken::ArrayEnd) {
      --depth;
    }
    if (depth <= 0) return;
  }
}

// Record: the object at the reader's position; any other value is passed over.
void TVelRpcItem::LoadFromJson(TVelJsonReader& reader) {
  if (reader.AtEnd()) return;
  if (reader.Current().Kind != TVelJsonToken::ObjectStart) {
    reader.SkipValue();
    return;
  }
  reader.Next();
  while (!reader.AtEnd() && reader.Current().Kind != TVelJsonToken::ObjectEnd) {
    const TVelJsonToken& token = reader.Current();
    // Members match fields by name without regard to ASCII case. Table order plays no part here.
    const TVelRpcField* field = FindField(token.Name);
    const bool container = IsContainerStart(token);
    if (!field || !CanLoadField(*field) || (!container && field->Kind == TVelFieldKind::Nested)) {
      reader.SkipValue();  // a value no field takes leaves the record alone
      continue;
    }
    ReadField(*this, *field, reader);
  }
  // Consumes the closing brace so that the caller continues after this object.
  if (!reader.AtEnd()) reader.Next();
}

void TVelRpcArray::LoadFromJson(TVelJsonReader& reader) {
  if (reader.AtEnd()) return;
  if (reader.Current().Kind != TVelJsonToken::ArrayStart) {
    reader.SkipValue();
    return;
  }
  reader.Next();
  while (!reader.AtEnd() && reader.Current().Kind != TVelJsonToken::ArrayEnd) {
    const TVelJsonToken& token = reader.Current();
    // Scalars of any kind, null included, reach AddAsString as their token text. Containers go to
    // LoadItemFromJson, which the base class skips.
    if (IsContainerStart(token)) {
      LoadItemFromJson(reader);
    } else {
      AddAsString(token.Text);
      reader.Next();
    }
  }
  if (!reader.AtEnd()) reader.Next();
}

void TVelRpcArray::LoadItemFromJson(TVelJsonReader& reader) {
  reader.SkipValue();
}

void TVelRpcStructArray::LoadItemFromJson(TVelJsonReader& reader) {
  // Only an object can become an element. A nested array is passed over, and a list without an
  // element class throws before reading anything.
  if (!ItemClass) VelRpcFail(VelRpcMessage("No class type defined in \"%s\".", ClassName()));
  if (reader.Current().Kind != TVelJsonToken::ObjectStart) {
    reader.SkipValue();
    return;
  }
  auto item = ItemClass->Create();
  item->LoadFromJson(reader);
  AddItem(std::move(item));
}

void TVelRpcParameters::LoadFromJson(TVelJsonReader& reader) {
  if (Mode() == 0) {
    // Mode 0 reads the reply to an outgoing call: only the top-level "result" member is read, and
    // only into the field named "Return".
    if (!ReturnField() || !FindTopMember(reader, "result")) return;
    ReadField(*this, *ReturnField(), reader);
    return;
  }
  // Mode 1 maps the elements of the top-level "params" array to the fields by position.
  if (!FindTopMember(reader, "params") || reader.Current().Kind != TVelJsonToken::ArrayStart) {
    return;
  }
  reader.Next();
  const auto fields = Fields();
  size_t index = 0;
  while (!reader.AtEnd() && reader.Current().Kind != TVelJsonToken::ArrayEnd) {
    // Fields that CanLoadField rejects take no position. With fields A, B and C where only B is
    // rejected, [1,2] sets A to 1 and C to 2.
    while (index < fields.size() && !CanLoadField(*fields[index]))
      ++index;
    if (index >= fields.size()) return;  // surplus elements end the reading
    const TVelRpcField& field = *fields[index++];
    // A scalar where an object belongs is skipped, but it still uses up the field's position.
    if (!IsContainerStart(reader.Current()) && field.Kind == TVelFieldKind::Nested) {
      reader.SkipValue();
      continue;
    }
    ReadField(*this, field, reader);
  }
}

// ---- envelopes

std::string TVelRpcJsonRequest::Build(std::string_view params) const {
  // The parameter text is inserted as it is. For example "1,\"a\"" yields "params":[1,"a"].
  std::string out = "{\"version\":\"1.1\",\"method\":";
  out += Quote(MethodName);
  out += ",\"params\":[";
  out += params;
  out += "]}";
  return out;
}

// The error fields are reset first, so a reply with no "error" member leaves ErrorCode at 0 and
// ErrorText empty.
void TVelRpcJsonResponse::Parse(std::string_view text) {
  ErrorCode = 0;
  ErrorText.clear();
  TVelJsonReader reader(text);
  bool versioned = false;
  if (!reader.AtEnd() && reader.Current().Kind == TVelJsonToken::ObjectStart) {
    reader.Next();
    while (!reader.AtEnd() && reader.Current().Kind != TVelJsonToken::ObjectEnd) {
      const TVelJsonToken& token = reader.Current();
      if (token.Name == "version") {
        // The version must be the string "1.1"; a number such as 1.1 is a Literal token and fails
        // here.
        if (token.Kind != TVelJsonToken::String || token.Text != "1.1") {
          VelRpcFail("Failed to parse JSON: Invalid JSON-RPC version (version 1.1 expected).");
        }
        versioned = true;
        reader.Next();
      } else if (token.Name == "error" && token.Kind == TVelJsonToken::ObjectStart) {
        reader.Next();
        while (!reader.AtEnd() && reader.Current().Kind != TVelJsonToken::ObjectEnd) {
          const TVelJsonToken& member = reader.Current();
          const bool scalar =
              member.Kind == TVelJsonToken::Literal || member.Kind == TVelJsonToken::String;
          if (member.Name == "code" && scalar) {
            try {
              // A code that is not an integer leaves ErrorCode at 0 instead of failing the whole
              // reply.
              ErrorCode = VelTextToInt32(member.Text);
            } catch (const std::runtime_error&) {
              ErrorCode = 0;
            }
          } else if (member.Name == "message" && scalar) {
            ErrorText = member.Text;
          }
          // Each member of the error object is consumed whole, so non-scalar code or message
          // values are passed over.
          reader.SkipValue();
        }
        if (!reader.AtEnd()) reader.Next();
      } else {
        reader.SkipValue();
      }
    }
  }
  // Checked after the scan, so a reply that is not an object fails here as well.
  if (!versioned) {
    VelRpcFail("Failed to parse JSON: Missing JSON-RPC version (version 1.1 expected).");
  }
}

// ---- entry points

std::string VelJsonSave(const TVelRpcItem& item) {
  std::string out;
  WriteForm(item, out);
  return out;
}

// String arrays, records and parameter blocks read the text; the other two array shapes leave the
// item untouched.
void VelJsonLoad(TVelRpcItem& item, std::string_view text) {
  const TVelRpcShape shape = item.ClassType().Shape;
  // Integer and struct arrays are read only as values inside a record or parameter list.
  if (shape == TVelRpcShape::IntegerArray || shape == TVelRpcShape::StructArray) return;
  TVelJsonReader reader(text);
  item.LoadFromJson(reader);
}
