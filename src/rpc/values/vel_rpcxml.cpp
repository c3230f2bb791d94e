/*
 * Writes and reads the XML-RPC form of records, arrays and parameter lists. Writing goes through
 * WriteForm, which turns each field into a record member with MemberValue (zero and empty values
 * are left out) or into a parameter with ParamValue (zero and empty values are written), recursing
 * into nested items. String values go out as escaped UTF-8. Reading first uses expat to turn the
 * whole document into a flat list of start, end and text events, with text converted to
 * Windows-1252. The LoadFromXml methods then walk that list with small state machines and recurse
 * for struct and array values. TVelRpcXmlResponse::Parse reads only the fault members of a
 * methodResponse.
 */
#include "rpc/values/vel_rpcxml.h"

// The limits on entity expansion are declared only for builds with DTD support (Debian's is).
#define XML_DTD
#include <expat.h>

#include <cstdio>
#include <memory>

#include "rpc/values/vel_rpcitem.h"
#include "rpc/values/vel_rpcnumber.h"
#include "text/vel_utils.h"

namespace {

// ---- the event list

struct TParseState {
  // Points at the reader's event list; every handler appends to it.
  std::vector<TVelXmlEvent>* Events;
  std::string Text;  // UTF-8 text gathered since the last tag
  // Depth of open CDATA sections. While it is above zero, OnText drops the text it is given.
  int CData = 0;

  void FlushText() {
    // Text made only of blanks between tags, such as indentation, makes no event. Text with other
    // characters keeps its blanks.
    if (Text.find_first_not_of(" \t\r\n") != std::string::npos) {
      // Converted here so that every event value is in the same encoding that Escape converts from
      // when writing.
      Events->push_back({TVelXmlEvent::Text, Utf8ToCp1252(Text)});
    }
    Text.clear();
  }
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
  auto* state = static_cast<TParseState*>(data);
  // Expat may deliver one run of text in several calls, and the buffer joins them. Flushing before
  // each tag makes that run one Text event between the tags that surround it.
  state->FlushText();
  state->Events->push_back({TVelXmlEvent::Start, name});
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  auto* state = static_cast<TParseState*>(data);
  state->FlushText();
  state->Events->push_back({TVelXmlEvent::End, name});
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto* state = static_cast<TParseState*>(data);
  if (state->CData == 0) state->Text.append(text, static_cast<size_t>(length));
}

void XMLCALL OnCDataStart(void* data) {
  auto* state = static_cast<TParseState*>(data);
  // Text gathered before the CDATA section becomes its own event.
  state->FlushText();
  ++state->CData;
}

void XMLCALL OnCDataEnd(void* data) {
  --static_cast<TParseState*>(data)->CData;
}

struct TParserFree {
  // Lets std::unique_ptr release the expat parser on every exit from the reader's constructor,
  // including a throw.
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// ---- writing

std::string Escape(std::string_view text) {
  // Input strings are Windows-1252. They become UTF-8 first, which matches the encoding declared
  // by TVelRpcXmlRequest::Build.
  const std::string utf8 = Cp1252ToUtf8(text);
  std::string out;
  out.reserve(utf8.size() + 16);
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // A bare CR would reach the reader as LF (line-end normalisation); CR LF must survive.
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string DateTimeText(double value) {
  // Zero is written as the all-zero stamp. DateTimeFromText refuses year 0 and returns 0.0 for it,
  // so the value survives a round trip.
  if (value == 0.0) return "00000000T00:00:00";
  const TDateTimeParts p = DecodeDateTime(TDateTime(value));
  char text[40];
  // Always 17 characters, in the form YYYYMMDDThh:mm:ss, which is the minimum length
  // DateTimeFromText needs. Fractions of a second are not written.
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second);
  return text;
}

std::string NumberText(const TVelRpcField& field, const TVelRpcItem& item) {
  const int64_t value = field.GetNumber(item);
  // Set values are unsigned bit masks: a stored -1 is written as 4294967295, and
  // VelTextToInt32Or32Bits accepts that when reading.
  return std::to_string(field.Kind == TVelFieldKind::Set ? static_cast<uint32_t>(value) : value);
}

void WriteForm(const TVelRpcItem& item, std::string& out);

// The value of a record member: empty when the member is left out.
std::string MemberValue(const TVelRpcItem& item, const TVelRpcField& field) {
  // Every kind returns empty for its zero value. The exception is String: Escape of empty text is
  // also empty, so an empty string is left out the same way.
  switch (field.Kind) {
    case TVelFieldKind::Integer:
    case TVelFieldKind::Enumeration:
    case TVelFieldKind::Set:
      return field.GetNumber(item) == 0 ? "" : "<i4>" + NumberText(field, item) + "</i4>";
    case TVelFieldKind::Boolean:
      return field.GetNumber(item) == 0 ? "" : "<boolean>1</boolean>";
    case TVelFieldKind::Float: {
      const double value = VelTextFormFloat(field, item);
      return value == 0.0 ? "" : "<double>" + FloatToText('.', value) + "</double>";
    }
    case TVelFieldKind::DateTime: {
      const double value = VelTextFormFloat(field, item);
      return value == 0.0 ? "" : "<dateTime.iso8601>" + DateTimeText(value) + "</dateTime.iso8601>";
    }
    case TVelFieldKind::String:
      // Strings carry no type element. The reader takes an untyped value as tcString.
      return Escape(field.GetText(item));
    case TVelFieldKind::Binary:
      return field.GetText(item).empty()
                 ? ""
                 : "<base64>" + Base64Encode(field.GetText(item), false) + "</base64>";
    case TVelFieldKind::Int64:
      return field.GetNumber(item) == 0 ? "" : "<i8>" + NumberText(field, item) + "</i8>";
    case TVelFieldKind::Nested: {
      const TVelRpcItem* nested = field.GetNested(item).Item();
      if (!nested) return "";
      // An empty array is left out like other empty values. A record with no loaded members also
      // yields an empty form (see WriteForm) and so is left out too.
      if (const auto* array = dynamic_cast<const TVelRpcArray*>(nested);
          array && array->Count() == 0) {
        return "";
      }
      std::string form;
      WriteForm(*nested, form);
      return form;
    }
  }
  // Reached only for a Kind value that the switch does not list.
  return "";
}

// The value of a parameter: zero and empty values are written too.
std::string ParamValue(const TVelRpcItem& item, const TVelRpcField& field) {
  switch (field.Kind) {
    case TVelFieldKind::Integer:
    case TVelFieldKind::Enumeration:
    case TVelFieldKind::Set:
      return "<value><i4>" + NumberText(field, item) + "</i4></value>";
    case TVelFieldKind::Boolean:
      return std::string("<value><boolean>") + (field.GetNumber(item) != 0 ? "1" : "0") +
             "</boolean></value>";
    case TVelFieldKind::Float:
      return "<value><double>" + FloatToText('.', VelTextFormFloat(field, item)) +
             "</double></value>";
    case TVelFieldKind::DateTime:
      return "<value><dateTime.iso8601>" + DateTimeText(VelTextFormFloat(field, item)) +
             "</dateTime.iso8601></value>";
    case TVelFieldKind::String:
      return "<value>" + Escape(field.GetText(item)) + "</value>";
    case TVelFieldKind::Binary:
      return "<value><base64>" + Base64Encode(field.GetText(item), false) + "</base64></value>";
    case TVelFieldKind::Int64:
      return "<value><i8>" + NumberText(field, item) + "</i8></value>";
    case TVelFieldKind::Nested: {
      const TVelRpcItem* nested = field.GetNested(item).Item();
      // A parameter cannot be left out, because the reader matches parameters to fields by
      // position. A missing nested object therefore raises instead of writing nothing.
      if (!nested) {
        VelRpcFail(VelRpcMessage("Object for property %s is not assigned in object %s.", field.Name,
                                 item.ClassName()));
      }
      std::string form = "<value>";
      WriteForm(*nested, form);
      // A record with no members writes nothing, which gives "<value></value>". StoreParamValue
      // treats that empty untyped value as leaving the object alone.
      return form + "</value>";
    }
  }
  return "";
}

void WriteForm(const TVelRpcItem& item, std::string& out) {
  // The static_casts below depend on Shape matching the item's actual class.
  switch (item.ClassType().Shape) {
    case TVelRpcShape::IntegerArray: {
      const auto& array = static_cast<const TVelRpcIntegerArray&>(item);
      out += "<array><data>";
      for (int i = 0; i < array.Count(); ++i) {
        out += "<value><i4>" + std::to_string(array.Items(i)) + "</i4></value>";
      }
      out += "</data></array>";
      break;
    }
    case TVelRpcShape::StringArray: {
      const auto& array = static_cast<const TVelRpcStringArray&>(item);
      out += "<array><data>";
      for (int i = 0; i < array.Count(); ++i) {
        // IsBinary applies to the whole array: every item is either base64 or escaped text.
        if (array.IsBinary()) {
          out += "<value><base64>" + Base64Encode(array.Items(i), false) + "</base64></value>";
        } else {
          out += "<value>" + Escape(array.Items(i)) + "</value>";
        }
      }
      out += "</data></array>";
      break;
    }
    case TVelRpcShape::StructArray: {
      const auto& array = static_cast<const TVelRpcStructArray&>(item);
      out += "<array><data>";
      for (int i = 0; i < array.Count(); ++i) {
        out += "<value>";
        WriteForm(array.ItemAt(i), out);
        out += "</value>";
      }
      out += "</data></array>";
      break;
    }
    case TVelRpcShape::Parameters:
      for (const TVelRpcField* field : item.Fields()) {
        // Each savable field becomes one param, in field order. TVelRpcParameters::LoadFromXml
        // pairs params with fields by position.
        if (item.CanSaveField(*field)) out += "<param>" + ParamValue(item, *field) + "</param>";
      }
      break;
    case TVelRpcShape::Record: {
      std::string members;
      for (const TVelRpcField* field : item.Fields()) {
        if (!item.CanSaveField(*field)) continue;
        const std::string value = MemberValue(item, *field);
        if (value.empty()) continue;
        members += "<member><name>";
        members += field->Name;
        members += "</name><value>" + value + "</value></member>";
      }
      // A record with no members writes nothing at all, not even an empty struct element.
      if (!members.empty()) out += "<struct>" + members + "</struct>";
      break;
    }
  }
}

// ---- reading

enum TTypeCode {
  tcInteger,
  tcInt64,
  tcBoolean,
  tcDouble,
  tcDateTime,
  tcString,
  tcBase64,
  tcStruct,
  tcArray
};

TTypeCode TypeCode(std::string_view name) {
  // Element names are compared without regard to ASCII case, and "int" is a synonym for "i4".
  if (SameTextAscii(name, "i4") || SameTextAscii(name, "int")) return tcInteger;
  if (SameTextAscii(name, "i8")) return tcInt64;
  if (SameTextAscii(name, "boolean")) return tcBoolean;
  if (SameTextAscii(name, "double")) return tcDouble;
  if (SameTextAscii(name, "dateTime.iso8601")) return tcDateTime;
  if (SameTextAscii(name, "base64")) return tcBase64;
  if (SameTextAscii(name, "struct")) return tcStruct;
  if (SameTextAscii(name, "array")) return tcArray;
  // Any other name, including "string", reads as a string.
  return tcString;
}

double DateTimeFromText(std::string_view text) {
  // Malformed text gives 0.0 instead of an error. Only the digit positions are checked: the 'T',
  // the colons and any trailing text are not examined.
  if (text.size() < 17) return 0.0;
  // Reads length digits starting at from into value, and returns false at the first non-digit.
  auto part = [&](size_t from, size_t length, int& value) {
    value = 0;
    for (size_t i = from; i < from + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  TDateTimeParts p;
  if (!part(0, 4, p.Year) || !part(4, 2, p.Month) || !part(6, 2, p.Day) || !part(9, 2, p.Hour) ||
      !part(12, 2, p.Minute) || !part(15, 2, p.Second)) {
    return 0.0;
  }
  if (p.Year == 0 || p.Month == 0 || p.Month > 12 || p.Day == 0 || p.Hour > 23 || p.Minute > 59 ||
      p.Second > 59) {
    return 0.0;
  }
  // February is given 29 days here. The line below removes day 29 when the year is not a leap
  // year.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: a year divisible by 100 is a leap year only if it is also divisible by 400.
  const bool leap = (p.Year % 4 == 0 && p.Year % 100 != 0) || p.Year % 400 == 0;
  if (p.Day > kDays[p.Month - 1] || (p.Month == 2 && !leap && p.Day > 28)) return 0.0;
  return EncodeDateTime(p).Value;
}

[[noreturn]] void InvalidValue(const TVelRpcItem& item, const TVelRpcField& field,
                               const std::string& text) {
  VelRpcFail(VelRpcMessage("Invalid value for property \"%s\" in object \"%s\": %s", field.Name,
                           item.ClassName(), text.c_str()));
}

void StoreOrdinal(TVelRpcItem& item, const TVelRpcField& field, int64_t value) {
  // Fields that have a range are checked against it before anything is stored.
  if (field.IsRanged()) VelCheckRange(item, field, value);
  field.SetNumber(item, value);
}

int64_t OrdinalFromText(const TVelRpcField& field, const std::string& text) {
  // An empty integer element such as <i4></i4> stores 0.
  if (text.empty()) return 0;
  // Set fields take the unsigned 32-bit range. Other ordinals take the signed one.
  return field.Kind == TVelFieldKind::Set ? VelTextToInt32Or32Bits(text) : VelTextToInt32(text);
}

void StoreValue(TVelRpcItem& item, const TVelRpcField& field, TTypeCode code,
                const std::string& text) {
  const TVelFieldKind kind = field.Kind;
  switch (code) {
    case tcInteger:
      // An integer element may go only into a field that IsOrdinal accepts. Any other field
      // raises, with the text quoted.
      if (!field.IsOrdinal()) InvalidValue(item, field, text);
      StoreOrdinal(item, field, OrdinalFromText(field, text));
      return;
    case tcInt64:
      if (kind != TVelFieldKind::Int64) InvalidValue(item, field, text);
      field.SetNumber(item, text.empty() ? 0 : VelTextToInt64(text));
      return;
    case tcBoolean:
      if (!field.IsOrdinal()) InvalidValue(item, field, text);
      // The writer's "<boolean>1</boolean>" is neither "true" nor "false", so it takes the
      // IsRanged branch and is stored as 1 after the range check. A field without a range raises
      // on "1" and on "0".
      if (text.empty() || SameTextAscii(text, "false")) {
        StoreOrdinal(item, field, 0);
      } else if (SameTextAscii(text, "true")) {
        StoreOrdinal(item, field, 1);
      } else if (field.IsRanged()) {
        StoreOrdinal(item, field, VelTextToInt32(text));
      } else {
        InvalidValue(item, field, text);
      }
      return;
    case tcDouble:
      if (kind != TVelFieldKind::Float && kind != TVelFieldKind::DateTime) {
        InvalidValue(item, field, text);
      }
      // A double element can also fill a DateTime field, and its number is stored as it is.
      field.SetFloat(item, text.empty() ? 0.0 : TextToFloat(text, '.'));
      return;
    case tcDateTime:
      if (kind != TVelFieldKind::Float && kind != TVelFieldKind::DateTime) {
        InvalidValue(item, field, text);
      }
      field.SetFloat(item, DateTimeFromText(text));
      return;
    case tcString:
      if (kind != TVelFieldKind::String && kind != TVelFieldKind::Binary) {
        InvalidValue(item, field, text);
      }
      // Untyped text is stored unchanged, in Binary fields as well as String fields.
      field.Text(item) = text;
      return;
    case tcBase64:
      if (kind != TVelFieldKind::String && kind != TVelFieldKind::Binary) {
        InvalidValue(item, field, text);
      }
      // Base64 is decoded into String fields as well as Binary fields.
      field.Text(item) = Base64Decode(text);
      return;
    case tcStruct:
    // Struct and array values are handled by the callers before StoreValue is reached. Reaching
    // this point raises.
    case tcArray:
      break;
  }
  VelRpcFail(
      VelRpcMessage("Unknown data type while loading xml data in \"%s\".", item.ClassName()));
}

[[noreturn]] void ParseFailed(const TVelRpcItem& item) {
  VelRpcFail(VelRpcMessage("Failed to parse XML in \"%s\".", item.ClassName()));
}

[[noreturn]] void NotAssigned(const TVelRpcItem& item, const TVelRpcField& field) {
  VelRpcFail(VelRpcMessage(
      "Property \"%s\" is not assigned or has invalid data type while loading xml data in \"%s\".",
      field.Name, item.ClassName()));
}

// The object a struct or array value goes into; raises when the field cannot take it.
TVelRpcItem& NestedTarget(const TVelRpcItem& item, const TVelRpcField& field) {
  // Only Nested fields yield an object. The const_cast is there because the object is filled
  // through a field read from a const item.
  TVelRpcItem* nested = field.Kind == TVelFieldKind::Nested
                            ? const_cast<TVelNestedBase&>(field.GetNested(item)).Item()
                            : nullptr;
  if (!nested) NotAssigned(item, field);
  return *nested;
}

// Stores a parameter's scalar value; an empty value for a nested field is the empty form of a
// record and leaves the object as it is.
void StoreParamValue(TVelRpcItem& item, const TVelRpcField& field, TTypeCode code,
                     const std::string& text) {
  // Matches the "<value></value>" that ParamValue writes for a record without members.
  if (field.Kind == TVelFieldKind::Nested && text.empty() && code == tcString) return;
  StoreValue(item, field, code, text);
}

}  // namespace

// ---- reader

TVelXmlReader::TVelXmlReader(std::string_view document) {
  const std::unique_ptr<XML_ParserStruct, TParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) throw std::bad_alloc();
  // Caps expansion of entity references at 100 times the input once the expanded output passes 1
  // MiB. The XML_DTD definition above makes these calls available.
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser.get(), 100.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(parser.get(), 1u << 20);
  TParseState state{&events_, {}, 0};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  XML_SetCdataSectionHandler(parser.get(), OnCDataStart, OnCDataEnd);
  // Feed in pieces so that a huge document cannot overflow the parser's int length.
  constexpr size_t kPiece = 1 << 20;
  bool ok = true;
  // Each piece is at most 1 MiB. Feeding stops at the first piece that fails, keeping the events
  // gathered up to that point.
  for (size_t at = 0; ok && at < document.size(); at += kPiece) {
    const size_t length = std::min(kPiece, document.size() - at);
    ok = XML_Parse(parser.get(), document.data() + at, static_cast<int>(length), XML_FALSE) ==
         XML_STATUS_OK;
  }
  // The empty call with isFinal set tells expat the input is complete, so it finishes processing
  // the data it holds.
  if (ok) XML_Parse(parser.get(), "", 0, XML_TRUE);
}

void TVelXmlReader::SkipElement() {
  // Call with the reader on a Start event. On "<array><data></data></array>", depth goes 1, 2, 1,
  // 0, and the loop returns just after the array's End.
  int depth = 0;
  while (!AtEnd()) {
    const TVelXmlEvent& event = Current();
    Next();
    if (event.Kind == TVelXmlEvent::Start) {
      ++depth;
    } else if (event.Kind == TVelXmlEvent::End && --depth <= 0) {
      return;
    }
  }
}

bool TVelXmlReader::IsStart(std::string_view name) const {
  // Compares without regard to ASCII case, and is false at the end of the list.
  return !AtEnd() && Current().Kind == TVelXmlEvent::Start && SameTextAscii(Current().Value, name);
}

// Record: the struct at the reader's position.
void TVelRpcItem::LoadFromXml(TVelXmlReader& reader) {
  if (reader.AtEnd()) ParseFailed(*this);
  if (!reader.IsStart("struct")) {
    VelRpcFail(VelRpcMessage("XML element is not struct (it's \"%s\") in \"%s\".",
                             reader.Current().Value.c_str(), ClassName()));
  }
  reader.Next();
  // States: 0 between members, 1 inside a member, 2 inside name, 3 inside value. Scalar members
  // are stored when the member closes, but nested ones are loaded as soon as their element starts,
  // so the name must come first.
  int state = 0;
  std::string name, value;
  bool named = false;
  TTypeCode code = tcString;
  while (!reader.AtEnd()) {
    const TVelXmlEvent& event = reader.Current();
    if (event.Kind == TVelXmlEvent::Start) {
      if (state == 0 && SameTextAscii(event.Value, "member")) {
        state = 1;
      } else if (state == 1 && SameTextAscii(event.Value, "name")) {
        state = 2;
      } else if (state == 1 && SameTextAscii(event.Value, "value")) {
        state = 3;
      } else if (state == 3) {
        // A scalar type element inside value only records its type. The text arrives in the next
        // event.
        code = TypeCode(event.Value);
        if (code == tcStruct || code == tcArray) {
          if (!named) {
            VelRpcFail(
                VelRpcMessage("Cannot find name for struct while loading xml data in "
                              "\"%s\" (xml file in wrong order?).",
                              ClassName()));
          }
          // A name with no field, or a field that CanLoadField refuses, has its whole element
          // skipped.
          const TVelRpcField* field = FindField(name);
          if (field && CanLoadField(*field)) {
            NestedTarget(*this, *field).LoadFromXml(reader);
          } else {
            reader.SkipElement();  // a value no field takes leaves the record alone
          }
          name.clear();
          value.clear();
          named = false;
          code = tcString;
          state = 0;
          // The nested load has already consumed its own end tag, so the Next at the bottom is
          // bypassed. The member's remaining </value> and </member> then arrive in state 0, match
          // nothing and are passed over.
          continue;
        }
      }
    } else if (event.Kind == TVelXmlEvent::Text) {
      if (state == 2) {
        name = event.Value;
        named = true;
      } else if (state == 3) {
        // With no text event the value stays empty, so <i4></i4> stores 0.
        value = event.Value;
      }
    } else {
      if (state == 2 && SameTextAscii(event.Value, "name")) {
        state = 1;
      } else if (state == 3 && SameTextAscii(event.Value, "value")) {
        state = 1;
      } else if (state == 1 && SameTextAscii(event.Value, "member")) {
        if (named) {
          const TVelRpcField* field = FindField(name);
          // A member without a name is dropped. A scalar value given for a Nested field is
          // ignored.
          if (field && CanLoadField(*field) && field->Kind != TVelFieldKind::Nested) {
            StoreValue(*this, *field, code, value);
          }
        }
        name.clear();
        value.clear();
        named = false;
        code = tcString;
        state = 0;
      } else if (state == 0 && SameTextAscii(event.Value, "struct")) {
        reader.Next();
        // Consumes the struct's end tag, leaving the reader on the event after it.
        return;
      }
    }
    reader.Next();
  }
  // The events ran out before </struct> closed the record.
  ParseFailed(*this);
}

// Array: the array at the reader's position.
void TVelRpcArray::LoadFromXml(TVelXmlReader& reader) {
  if (reader.AtEnd()) ParseFailed(*this);
  if (!reader.IsStart("array")) {
    VelRpcFail(VelRpcMessage("XML element is not array (it's \"%s\") in \"%s\".",
                             reader.Current().Value.c_str(), ClassName()));
  }
  reader.Next();
  // States: 0 outside data, 1 between values, 2 inside a value.
  int state = 0;
  std::string text;
  TTypeCode code = tcString;
  while (!reader.AtEnd()) {
    const TVelXmlEvent& event = reader.Current();
    if (event.Kind == TVelXmlEvent::Start) {
      if (state == 0 && SameTextAscii(event.Value, "data")) {
        state = 1;
      } else if (state == 1 && SameTextAscii(event.Value, "value")) {
        state = 2;
        text.clear();
        code = tcString;
      } else if (state == 2) {
        code = TypeCode(event.Value);
        if (code == tcStruct || code == tcArray) {
          // LoadItemFromXml consumes the whole struct or array element. The </value> that follows
          // arrives in state 1 and matches nothing.
          LoadItemFromXml(reader);
          state = 1;
          continue;
        }
      }
    } else if (event.Kind == TVelXmlEvent::Text) {
      if (state == 2) text = event.Value;
    } else {
      if (state == 2 && SameTextAscii(event.Value, "value")) {
        // Every scalar item is added as text whatever its type element, so <i4>5</i4> adds "5".
        // Base64 is decoded first.
        AddAsString(code == tcBase64 ? Base64Decode(text) : text);
        state = 1;
      } else if (state == 1 && SameTextAscii(event.Value, "data")) {
        state = 0;
      } else if (state == 0 && SameTextAscii(event.Value, "array")) {
        reader.Next();
        return;
      }
    }
    reader.Next();
  }
  ParseFailed(*this);
}

void TVelRpcArray::LoadItemFromXml(TVelXmlReader& reader) {
  // An array without its own item loader skips nested struct and array values.
  reader.SkipElement();
}

void TVelRpcStructArray::LoadItemFromXml(TVelXmlReader& reader) {
  // An array of records needs ItemClass to create each element.
  if (!ItemClass) VelRpcFail(VelRpcMessage("No class type defined in \"%s\".", ClassName()));
  auto item = ItemClass->Create();
  item->LoadFromXml(reader);
  // Items are appended in document order.
  AddItem(std::move(item));
}

// Parameter list: a methodResponse (mode 0) or methodCall (mode 1) document.
void TVelRpcParameters::LoadFromXml(TVelXmlReader& reader) {
  const char* const root = Mode() == 0 ? "methodResponse" : "methodCall";
  const auto fields = Fields();
  size_t index = 0;
  // Hands out loadable fields in order, one per param. More params than loadable fields raises.
  // Fields left over after the last param keep their values.
  auto nextField = [&]() -> const TVelRpcField& {
    while (index < fields.size() && !CanLoadField(*fields[index]))
      ++index;
    if (index >= fields.size()) {
      VelRpcFail(
          VelRpcMessage("Too many parameters while loading xml data in \"%s\".", ClassName()));
    }
    return *fields[index++];
  };
  int state = 0;
  std::string text;
  TTypeCode code = tcString;
  while (!reader.AtEnd()) {
    const TVelXmlEvent& event = reader.Current();
    if (event.Kind == TVelXmlEvent::Start) {
      // A call's methodName element matches no state and is passed over, together with its text.
      if (state == 0 && SameTextAscii(event.Value, root)) {
        state = 1;
      } else if (state == 1 && SameTextAscii(event.Value, "params")) {
        state = 2;
      } else if (state == 2 && SameTextAscii(event.Value, "param")) {
        state = 3;
      } else if (state == 3 && SameTextAscii(event.Value, "value")) {
        state = 4;
        text.clear();
        code = tcString;
      } else if (state == 4) {
        code = TypeCode(event.Value);
        if (code == tcStruct || code == tcArray) {
          // The nested value consumes its own element. The following </value> in state 3 matches
          // nothing, and </param> then returns to state 2.
          NestedTarget(*this, nextField()).LoadFromXml(reader);
          code = tcString;
          state = 3;
          continue;
        }
      }
    } else if (event.Kind == TVelXmlEvent::Text) {
      if (state == 4) text = event.Value;
    } else {
      if (state == 2 && SameTextAscii(event.Value, "params")) {
        state = 1;
      } else if (state == 3 && SameTextAscii(event.Value, "param")) {
        state = 2;
      } else if (state == 4 && SameTextAscii(event.Value, "value")) {
        // A scalar param is stored when its value closes.
        StoreParamValue(*this, nextField(), code, text);
        code = tcString;
        state = 3;
      } else if (state == 1 && SameTextAscii(event.Value, root)) {
        state = 0;
      }
    }
    reader.Next();
  }
  // The loop must end with the root element closed. Running out of events partway through raises.
  if (state != 0) ParseFailed(*this);
}

// ---- envelopes

std::string TVelRpcXmlRequest::Build(std::string_view params) const {
  // params is expected to be the run of param elements that VelXmlSave writes for a parameter
  // list.
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>";
  out += MethodName;
  out += "</methodName><params>";
  out += params;
  out += "</params></methodCall>";
  return out;
}

void TVelRpcXmlResponse::Parse(std::string_view document) {
  // Cleared first so that no fault from an earlier Parse carries over.
  FaultCode = 0;
  FaultString.clear();
  TVelXmlReader reader(document);
  // methodResponse > fault > value > struct > member > name / value (+ type element)
  static constexpr const char* kPath[] = {"methodResponse", "fault", "value", "struct", "member"};
  // Counts how many elements of kPath are open, in order. At depth 5 the reader is inside a
  // member.
  int depth = 0;  // how many elements of kPath are open
  bool haveCode = false;
  std::string name, value;
  TTypeCode code = tcString;
  int inMember = 0;  // 0 none, 1 name, 2 value
  while (!reader.AtEnd()) {
    const TVelXmlEvent& event = reader.Current();
    reader.Next();
    if (event.Kind == TVelXmlEvent::Start) {
      // params directly under methodResponse is a normal result: Parse returns with FaultCode 0
      // and raises nothing.
      if (depth == 1 && SameTextAscii(event.Value, "params")) return;  // a result, not a fault
      if (depth < 5 && SameTextAscii(event.Value, kPath[depth])) {
        ++depth;
        if (depth == 5) {
          name.clear();
          value.clear();
          code = tcString;
        }
      } else if (depth == 5 && inMember == 0 && SameTextAscii(event.Value, "name")) {
        inMember = 1;
      } else if (depth == 5 && inMember == 0 && SameTextAscii(event.Value, "value")) {
        inMember = 2;
      } else if (depth == 5 && inMember == 2) {
        // The type element inside a member's value, which decides below whether a faultCode
        // counts.
        code = TypeCode(event.Value);
      }
    } else if (event.Kind == TVelXmlEvent::Text) {
      if (inMember == 1) name = event.Value;
      if (inMember == 2) value = event.Value;
    } else {
      if (inMember == 1 && SameTextAscii(event.Value, "name")) {
        inMember = 0;
      } else if (inMember == 2 && SameTextAscii(event.Value, "value")) {
        inMember = 0;
        // faultCode is taken only from an i4 or int element. Text that is not an int32 gives 0 but
        // still counts as having a code.
        if (SameTextAscii(name, "faultCode") && code == tcInteger) {
          int64_t number = 0;
          try {
            number = VelTextToInt32(value);
          } catch (const std::runtime_error&) {
            number = 0;
          }
          FaultCode = static_cast<int32_t>(number);
          haveCode = true;
        } else if (SameTextAscii(name, "faultString")) {
          // faultString is taken whatever its type element.
          FaultString = value;
        }
      } else if (depth > 0 && inMember == 0 && SameTextAscii(event.Value, kPath[depth - 1])) {
        --depth;
        // Once the methodResponse is closed and a code was found, parsing is done.
        if (depth == 0 && haveCode) return;
      }
    }
  }
  // Raises when no faultCode was read, for example a fault struct with only faultString, or when
  // elements were left open.
  if (!haveCode || depth != 0) VelRpcFail("Failed to parse XML: Invalid method response.");
}

// ---- entry points

std::string VelXmlSave(const TVelRpcItem& item) {
  std::string out;
  WriteForm(item, out);
  return out;
}

void VelXmlLoad(TVelRpcItem& item, std::string_view document) {
  TVelXmlReader reader(document);
  // A parameter list finds its own root element.
  if (item.ClassType().Shape == TVelRpcShape::Parameters) {
    item.LoadFromXml(reader);
    return;
  }
  // A record or array on its own: its element is the document's first.
  while (!reader.AtEnd() && reader.Current().Kind != TVelXmlEvent::Start)
    reader.Next();
  // The record or array loader checks the element's name itself and raises on a mismatch.
  item.LoadFromXml(reader);
}
