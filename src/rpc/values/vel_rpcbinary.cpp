/*
 * Writes a record, parameter block or array as positional little-endian bytes, and reads such
 * bytes back into an existing object. Write dispatches on the class shape. A record writes each
 * savable field in table order with no names, so the reader must walk the same Fields() list with
 * matching CanLoadField choices to stay aligned. Strings, binaries, nested objects and arrays
 * carry a 4-byte signed length or count prefix. TReader uses absolute positions in a string_view
 * whose end marks where the enclosing value stops, and it fails through VelRpcFail on short or
 * negative data.
 */
#include "rpc/values/vel_rpcbinary.h"

#include <bit>
#include <cstring>
#include <limits>

#include "rpc/values/vel_rpcitem.h"

namespace {

// Put and Get copy each value's native bytes, so the form is little-endian only because the native
// byte order is checked to be little-endian here.
static_assert(std::endian::native == std::endian::little, "the binary form is little-endian");

template <typename T>
void Put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// Lengths and counts go out as int32. Anything above 2147483647 fails here instead of wrapping to
// a negative prefix that the reader would reject.
void PutLength(std::string& out, size_t length) {
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    VelRpcFail("Value too long for the binary form.");
  }
  Put<int32_t>(out, static_cast<int32_t>(length));
}

void Write(const TVelRpcItem& item, std::string& out);

// Fields the item refuses to save are skipped, so a parameter block writes only its outgoing side.
// A reader in the other mode skips the same fields through CanLoadField.
void WriteRecord(const TVelRpcItem& item, std::string& out) {
  for (const TVelRpcField* field : item.Fields()) {
    if (!item.CanSaveField(*field)) continue;
    switch (field->Kind) {
      case TVelFieldKind::Integer:
      case TVelFieldKind::Enumeration:
      case TVelFieldKind::Boolean:
      case TVelFieldKind::Set:
        // Integers, enumerations, booleans and sets all take 4 bytes, and the cast keeps only the
        // low 32 bits of the 64-bit number.
        Put<uint32_t>(out, static_cast<uint32_t>(field->GetNumber(item)));
        break;
      case TVelFieldKind::Int64:
        Put<int64_t>(out, field->GetNumber(item));
        break;
      case TVelFieldKind::Float:
      case TVelFieldKind::DateTime:
        // Float and date-time values travel as the raw 8 bytes of the double, so every bit pattern
        // survives.
        Put<double>(out, field->GetFloat(item));
        break;
      case TVelFieldKind::String:
      case TVelFieldKind::Binary: {
        const std::string& text = field->GetText(item);
        PutLength(out, text.size());
        out += text;
        break;
      }
      case TVelFieldKind::Nested: {
        const TVelRpcItem* nested = field->GetNested(item).Item();
        // Reserves a 4-byte length slot at 'at', writes the nested object after it, then
        // overwrites the slot with the count of bytes written. For example, a nested record of one
        // integer and one double gives prefix 12. A null nested object leaves the prefix at 0,
        // which the reader treats as nothing to load.
        const size_t at = out.size();
        Put<int32_t>(out, 0);
        if (nested) {
          Write(*nested, out);
          std::string length;
          PutLength(length, out.size() - at - 4);
          out.replace(at, 4, length);
        }
        break;
      }
    }
  }
}

void Write(const TVelRpcItem& item, std::string& out) {
  // Arrays write their count followed by the elements. A struct array writes each element with no
  // per-element length, so elements can only be found by reading them in sequence.
  switch (item.ClassType().Shape) {
    case TVelRpcShape::IntegerArray: {
      const auto& array = static_cast<const TVelRpcIntegerArray&>(item);
      PutLength(out, array.Count());
      for (int i = 0; i < array.Count(); ++i)
        Put<int32_t>(out, array.Items(i));
      break;
    }
    case TVelRpcShape::StringArray: {
      const auto& array = static_cast<const TVelRpcStringArray&>(item);
      PutLength(out, array.Count());
      for (int i = 0; i < array.Count(); ++i) {
        PutLength(out, array.Items(i).size());
        out += array.Items(i);
      }
      break;
    }
    case TVelRpcShape::StructArray: {
      const auto& array = static_cast<const TVelRpcStructArray&>(item);
      PutLength(out, array.Count());
      for (int i = 0; i < array.Count(); ++i)
        Write(array.ItemAt(i), out);
      break;
    }
    case TVelRpcShape::Record:
    case TVelRpcShape::Parameters:
      WriteRecord(item, out);
      break;
  }
}

// Reads from data[pos..]; data ends where the enclosing value ends. Returns the new position.
class TReader {
 public:
  explicit TReader(std::string_view data) : data_(data) {}

  size_t Read(TVelRpcItem& item, size_t pos) {
    switch (item.ClassType().Shape) {
      case TVelRpcShape::IntegerArray:
        return ReadIntegers(static_cast<TVelRpcIntegerArray&>(item), pos);
      case TVelRpcShape::StringArray:
        return ReadStrings(static_cast<TVelRpcStringArray&>(item), pos);
      case TVelRpcShape::StructArray:
        return ReadStructs(static_cast<TVelRpcStructArray&>(item), pos);
      default:
        return ReadRecord(item, pos);
    }
  }

 private:
  // Returns the bytes from pos to the end, or 0 when pos is at or past the end, so checks such as
  // Left(pos + 4) cannot underflow.
  size_t Left(size_t pos) const { return pos < data_.size() ? data_.size() - pos : 0; }

  template <typename T>
  T Get(size_t pos) const {
    // Callers check Left before each Get; Get itself reads sizeof(T) bytes at pos without
    // checking.
    T value;
    std::memcpy(&value, data_.data() + pos, sizeof(T));
    return value;
  }

  [[noreturn]] static void Missing(const TVelRpcItem& item, const TVelRpcField& field,
                                   const char* what) {
    VelRpcFail(VelRpcMessage("Missing value for property \"%s\" in object \"%s\"%s.", field.Name,
                             item.ClassName(), what));
  }

  // A length prefix of a field: 4 bytes, not negative, and no more than the bytes that follow.
  size_t FieldLength(const TVelRpcItem& item, const TVelRpcField& field, size_t pos,
                     const char* shortText) const {
    // The message suffix is empty when even the prefix is missing, and is shortText when the
    // prefix promises more bytes than remain.
    if (Left(pos) < 4) Missing(item, field, "");
    const int32_t length = Get<int32_t>(pos);
    if (length < 0) {
      VelRpcFail(VelRpcMessage("Invalid length for property \"%s\" in object \"%s\": %d.",
                               field.Name, item.ClassName(), length));
    }
    if (Left(pos + 4) < static_cast<size_t>(length)) Missing(item, field, shortText);
    return static_cast<size_t>(length);
  }

  size_t ReadRecord(TVelRpcItem& item, size_t pos) {
    for (const TVelRpcField* fieldPtr : item.Fields()) {
      const TVelRpcField& field = *fieldPtr;
      if (!item.CanLoadField(field)) continue;
      switch (field.Kind) {
        case TVelFieldKind::Integer:
        case TVelFieldKind::Set:
        case TVelFieldKind::Enumeration:
        case TVelFieldKind::Boolean: {
          if (Left(pos) < 4) Missing(item, field, "");
          // Sets are read unsigned so that all 32 bits count as members. The other kinds are read
          // signed and, when the field is ranged, must lie in 0..High.
          if (field.Kind == TVelFieldKind::Set) {
            field.SetNumber(item, Get<uint32_t>(pos));
          } else {
            const int32_t value = Get<int32_t>(pos);
            if (field.IsRanged()) VelCheckRange(item, field, value);
            field.SetNumber(item, value);
          }
          pos += 4;
          break;
        }
        case TVelFieldKind::Int64:
          if (Left(pos) < 8) Missing(item, field, "");
          field.SetNumber(item, Get<int64_t>(pos));
          pos += 8;
          break;
        case TVelFieldKind::Float:
        case TVelFieldKind::DateTime:
          if (Left(pos) < 8) Missing(item, field, "");
          field.SetFloat(item, Get<double>(pos));
          pos += 8;
          break;
        case TVelFieldKind::String:
        case TVelFieldKind::Binary: {
          const size_t length = FieldLength(item, field, pos, " (string not found)");
          field.Text(item).assign(data_.substr(pos + 4, length));
          pos += 4 + length;
          break;
        }
        case TVelFieldKind::Nested: {
          const size_t length = FieldLength(item, field, pos, " (object not found)");
          // A zero length or a null nested object skips the nested read. In either case pos still
          // moves past the prefix and the declared length.
          if (TVelRpcItem* nested = field.Nested(item).Item(); nested && length > 0) {
            // The nested value cannot read past its own length prefix.
            TReader inner(data_.substr(0, pos + 4 + length));
            inner.Read(*nested, pos + 4);
          }
          pos += 4 + length;
          break;
        }
      }
    }
    return pos;
  }

  int32_t Count(const TVelRpcItem& item, size_t pos) const {
    if (Left(pos) < 4) {
      VelRpcFail(VelRpcMessage("Missing array count in object \"%s\".", item.ClassName()));
    }
    const int32_t count = Get<int32_t>(pos);
    if (count < 0) {
      VelRpcFail(
          VelRpcMessage("Invalid array count in object \"%s\": %d.", item.ClassName(), count));
    }
    return count;
  }

  [[noreturn]] static void MissingElement(const TVelRpcItem& item, const char* what) {
    VelRpcFail(VelRpcMessage("Missing array value in object \"%s\"%s.", item.ClassName(), what));
  }

  size_t ReadIntegers(TVelRpcIntegerArray& array, size_t pos) {
    const int32_t count = Count(array, pos);
    pos += 4;
    // The loop also ends when pos reaches the end of the data, so a count larger than the elements
    // present yields fewer elements without failing.
    for (int32_t i = 0; i < count && pos < data_.size(); ++i) {
      if (Left(pos) < 4) MissingElement(array, "");
      array.Add(Get<int32_t>(pos));
      pos += 4;
    }
    return pos;
  }

  size_t ReadStrings(TVelRpcStringArray& array, size_t pos) {
    const int32_t count = Count(array, pos);
    pos += 4;
    for (int32_t i = 0; i < count && pos < data_.size(); ++i) {
      if (Left(pos) < 4) MissingElement(array, "");
      const int32_t length = Get<int32_t>(pos);
      if (length < 0) {
        VelRpcFail(VelRpcMessage("Invalid array value length in object \"%s\": %d.",
                                 array.ClassName(), length));
      }
      if (Left(pos + 4) < static_cast<size_t>(length)) MissingElement(array, " (string not found)");
      array.Add(std::string(data_.substr(pos + 4, static_cast<size_t>(length))));
      pos += 4 + static_cast<size_t>(length);
    }
    return pos;
  }

  size_t ReadStructs(TVelRpcStructArray& array, size_t pos) {
    // Elements are created from ItemClass, so an array without one cannot be read, even when its
    // count would be zero.
    if (!array.ItemClass) {
      VelRpcFail(VelRpcMessage("No class type defined in \"%s\".", array.ClassName()));
    }
    const int32_t count = Count(array, pos);
    pos += 4;
    for (int32_t i = 0; i < count && pos < data_.size(); ++i) {
      auto element = array.ItemClass->Create();
      // Each element is read at the current position and added to the array even when it consumed
      // no bytes.
      const size_t next = Read(*element, pos);
      array.AddItem(std::move(element));
      // An element that takes no bytes carries nothing; a huge count of them is not data.
      if (next == pos) break;
      pos = next;
    }
    return pos;
  }

  std::string_view data_;
};

}  // namespace

std::string VelBinarySave(const TVelRpcItem& item) {
  std::string out;
  Write(item, out);
  return out;
}

int VelBinaryLoad(TVelRpcItem& item, std::string_view data, int offset) {
  if (offset < 1) VelRpcFail(VelRpcMessage("Invalid data offset %d.", offset));
  // The offset counts from 1. Offset 1 reads from byte 0, so a value ending at byte 40 returns 40.
  const size_t start = static_cast<size_t>(offset) - 1;
  const size_t end = TReader(data).Read(item, start);
  return static_cast<int>(end - start);
}
