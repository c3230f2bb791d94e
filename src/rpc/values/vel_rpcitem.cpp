/*
 * Holds the shared machinery of the RPC value objects: error helpers, an owning or borrowing
 * holder for nested objects, per-class metadata with a lazily built field list, and the base item
 * with assign, clear and format dispatch. Each class publishes a static TVelRpcClassInfo whose
 * Parent link and OwnFields give the full field table, inherited fields first. The binary form and
 * the positional AssignFields both rely on that order. Arrays store elements instead of fields,
 * and a parameter block's mode decides which fields load and which save.
 */
#include "rpc/values/vel_rpcitem.h"

#include <cstdarg>
#include <cstdio>

#include "rpc/values/vel_rpcbinary.h"
#include "rpc/values/vel_rpcjson.h"
#include "rpc/values/vel_rpcnumber.h"
#include "rpc/values/vel_rpcxml.h"

void VelRpcFail(std::string message) {
  throw std::runtime_error(std::move(message));
}

// Formats in two passes. The first vsnprintf runs on a va_copy and only measures; the second
// writes into the sized string, whose extra slot takes the terminator. A negative measure yields
// an empty string.
std::string VelRpcMessage(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, pattern, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, args);
  va_end(args);
  return text;
}

void VelCheckRange(const TVelRpcItem& item, const TVelRpcField& field, int64_t value) {
  // Allowed values run from 0 to High; with High 3, the value 3 passes while 4 or -1 fails.
  if (value < 0 || value > field.High) {
    VelRpcFail(VelRpcMessage(
        "Invalid value for property \"%s\" in object \"%s\": Does not fit bounds %d - %d, "
        "value is %lld.",
        field.Name, item.ClassName(), 0, field.High, static_cast<long long>(value)));
  }
}

// ---- nested references

void TVelNestedBase::Clear() {
  // Detaches the pointer before deleting. The temporary unique_ptr deletes the object only when
  // the field owned it, so a borrowed object is left alone.
  TVelRpcItem* const item = std::exchange(item_, nullptr);
  if (owned_) std::unique_ptr<TVelRpcItem>{item};
  owned_ = false;
}

void TVelNestedBase::SetOwned(std::unique_ptr<TVelRpcItem> item) {
  // Passing back the object already held only marks it owned. Releasing the argument stops it from
  // deleting the object that item_ still points to. A null argument clears the holder and leaves
  // owned_ false.
  if (item.get() == item_) {
    owned_ = item_ != nullptr;
    (void)item.release();
    return;
  }
  Clear();
  item_ = item.release();
  owned_ = item_ != nullptr;
}

void TVelNestedBase::SetBorrowed(TVelRpcItem* item) {
  // Borrowing the object already held changes nothing, its ownership flag included.
  if (item == item_) {
    return;
  }
  Clear();
  item_ = item;
  owned_ = false;
}

std::unique_ptr<TVelRpcItem> TVelNestedBase::ReleaseItem() {
  // A borrowed object cannot be handed out as owned, and an empty holder returns an empty pointer.
  if (item_ && !owned_) throw std::logic_error("the nested object is not owned by the field");
  owned_ = false;
  return std::unique_ptr<TVelRpcItem>(std::exchange(item_, nullptr));
}

// ---- class references

std::span<const TVelRpcField* const> TVelRpcClassInfo::Fields() const {
  // call_once builds the table a single time, even with concurrent callers. It takes the parent's
  // complete list first, then this class's own fields, so a subclass keeps every inherited index.
  std::call_once(fieldsOnce_, [this] {
    if (Parent) {
      const auto inherited = Parent().Fields();
      fields_.assign(inherited.begin(), inherited.end());
    }
    for (const TVelRpcField& field : OwnFields())
      fields_.push_back(&field);
  });
  return fields_;
}

bool TVelRpcClassInfo::InheritsFrom(const TVelRpcClassInfo& other) const {
  // The walk starts with this class, so every class inherits from itself.
  for (const TVelRpcClassInfo* cls = this; cls; cls = cls->Parent ? &cls->Parent() : nullptr) {
    if (cls == &other) return true;
  }
  return false;
}

std::unique_ptr<TVelRpcItem> TVelRpcClassInfo::Create(uint8_t mode) const {
  // Classes registered without a Factory, such as the array and parameter roots, fail here.
  if (!Factory) VelRpcFail(VelRpcMessage("Cannot create an object of the class \"%s\".", Name));
  return Factory(mode);
}

namespace {

std::span<const TVelRpcField> NoFields() {
  return {};
}

// Compares case-insensitively for ASCII letters only; other bytes must match exactly, so "Name"
// finds "NAME".
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

enum class TKindGroup { Number, Float, Text, Nested };

// The integer, enumeration, boolean, set and 64-bit kinds all fall to Number.
TKindGroup GroupOf(TVelFieldKind kind) {
  switch (kind) {
    case TVelFieldKind::Float:
    case TVelFieldKind::DateTime:
      return TKindGroup::Float;
    case TVelFieldKind::String:
    case TVelFieldKind::Binary:
      return TKindGroup::Text;
    case TVelFieldKind::Nested:
      return TKindGroup::Nested;
    default:
      return TKindGroup::Number;
  }
}

[[noreturn]] void TypeMismatch(const TVelRpcItem& item) {
  VelRpcFail(VelRpcMessage("Type mismatch for property in \"%s\".", item.ClassName()));
}

}  // namespace

// ---- the root

const TVelRpcClassInfo& TVelRpcItem::StaticClass() {
  static const TVelRpcClassInfo info{"TVelRpcItem", nullptr, &VelFactory<TVelRpcItem>, &NoFields,
                                     TVelRpcShape::Record};
  return info;
}

const TVelRpcField* TVelRpcItem::FindField(std::string_view name) const {
  for (const TVelRpcField* field : Fields()) {
    if (SameAsciiText(field->Name, name)) return field;
  }
  return nullptr;
}

bool TVelRpcItem::CanLoadField(const TVelRpcField&) const {
  return true;
}
bool TVelRpcItem::CanSaveField(const TVelRpcField&) const {
  return true;
}

void TVelRpcItem::VelCreateNested(const TVelRpcClassInfo& cls) {
  // Classes that nest each other in a circle would create objects without end.
  constexpr int kMaxDepth = 64;
  // depth counts nested creation on this thread, and the guard restores it even when a failure
  // throws out of this call.
  thread_local int depth = 0;
  struct TDepth {
    TDepth() { ++depth; }
    ~TDepth() { --depth; }
  } const guard;
  OwnsNested = true;
  // Only this level's own fields are visited, and fields the item will not load stay unset. A
  // mode-0 parameter block therefore creates only a nested Return object.
  for (const TVelRpcField& field : cls.OwnFields()) {
    if (field.Kind != TVelFieldKind::Nested || !CanLoadField(field)) continue;
    const TVelRpcClassInfo& nestedClass = field.NestedClass();
    // A nested class derived from the enclosing class, or nesting deeper than 64 levels, fails
    // before anything is created.
    if (nestedClass.InheritsFrom(cls) || depth > kMaxDepth) {
      VelRpcFail(VelRpcMessage(
          "\"%s\" recursivly uses it's own type as published property (not allowed).", cls.Name));
    }
    TVelNestedBase& nested = field.Nested(*this);
    if (!nested) nested.SetOwned(nestedClass.Create());
  }
}

void TVelRpcItem::Assign(const TVelRpcItem& source) {
  if (&source != this) AssignFields(source);
}

void TVelRpcItem::AssignFields(const TVelRpcItem& source) {
  // Fields pair by index, so source and target need the same count. Classes with different names
  // but matching tables can still copy.
  const auto target = Fields();
  const auto from = source.Fields();
  if (target.size() != from.size()) {
    VelRpcFail("The property count of the source class does not match.");
  }
  for (size_t i = 0; i < target.size(); ++i) {
    const TVelRpcField& s = *from[i];
    const TVelRpcField& d = *target[i];
    // Fields pair by position; their kinds must at least hold the same sort of value.
    if (GroupOf(s.Kind) != GroupOf(d.Kind)) TypeMismatch(*this);
    switch (GroupOf(s.Kind)) {
      case TKindGroup::Number: {
        const int64_t value = s.GetNumber(source);
        // A ranged target checks the value before storing it, so copying 7 into a field whose High
        // is 3 fails.
        if (d.IsRanged()) VelCheckRange(*this, d, value);
        d.SetNumber(*this, value);
        break;
      }
      case TKindGroup::Float:
        d.SetFloat(*this, s.GetFloat(source));
        break;
      case TKindGroup::Text:
        d.Text(*this) = s.GetText(source);
        break;
      case TKindGroup::Nested: {
        const TVelRpcItem* sourceItem = s.GetNested(source).Item();
        TVelNestedBase& nested = d.Nested(*this);
        // A null source clears the target. An existing target object is reused when its class fits
        // the field; otherwise a new one is created, filled and owned.
        if (!sourceItem) {
          nested.Clear();
        } else if (TVelRpcItem* item = nested.Item()) {
          if (!item->ClassType().InheritsFrom(d.NestedClass())) TypeMismatch(*this);
          item->Assign(*sourceItem);
        } else {
          auto fresh = d.NestedClass().Create();
          fresh->Assign(*sourceItem);
          nested.SetOwned(std::move(fresh));
        }
        break;
      }
    }
  }
}

void TVelRpcItem::Clear() {
  ClearFields();
}

void TVelRpcItem::ClearFields() {
  for (const TVelRpcField* field : Fields()) {
    switch (GroupOf(field->Kind)) {
      case TKindGroup::Number:
        field->SetNumber(*this, 0);
        break;
      case TKindGroup::Float:
        field->SetFloat(*this, 0.0);
        break;
      case TKindGroup::Text:
        field->Text(*this).clear();
        break;
      case TKindGroup::Nested:
        // Nested objects are emptied in place rather than removed.
        if (TVelRpcItem* item = field->Nested(*this).Item()) item->Clear();
        break;
    }
  }
}

// Only the binary form reports the bytes consumed; XML and JSON return 0.
int TVelRpcItem::LoadFromString(uint8_t format, std::string_view data, int offset) {
  switch (format) {
    case VEL_RPC_BINARY:
      return VelBinaryLoad(*this, data, offset);
    case VEL_RPC_XML:
      VelXmlLoad(*this, data);
      return 0;
    case VEL_RPC_JSON:
      VelJsonLoad(*this, data);
      return 0;
    default:
      VelRpcFail(VelRpcMessage("Unknown data format %d.", format));
  }
}

std::string TVelRpcItem::SaveToString(uint8_t format) const {
  switch (format) {
    case VEL_RPC_BINARY:
      return VelBinarySave(*this);
    case VEL_RPC_XML:
      return VelXmlSave(*this);
    case VEL_RPC_JSON:
      return VelJsonSave(*this);
    default:
      VelRpcFail(VelRpcMessage("Unknown data format %d.", format));
  }
}

// ---- arrays

const TVelRpcClassInfo& TVelRpcArray::StaticClass() {
  static const TVelRpcClassInfo info{"TVelRpcArray", &TVelRpcItem::StaticClass, nullptr, &NoFields,
                                     TVelRpcShape::Record};
  return info;
}

// The base array keeps no elements: adding text does nothing and every index reads as empty.
void TVelRpcArray::AddAsString(const std::string&) {}
std::string TVelRpcArray::GetAsString(int) const {
  return {};
}

const TVelRpcClassInfo& TVelRpcIntegerArray::StaticClass() {
  static const TVelRpcClassInfo info{"TVelRpcIntegerArray", &TVelRpcArray::StaticClass,
                                     &VelFactory<TVelRpcIntegerArray>, &NoFields,
                                     TVelRpcShape::IntegerArray};
  return info;
}

int TVelRpcIntegerArray::Add(int32_t value) {
  items_.push_back(value);
  // Returns the new element's index, so the first Add returns 0.
  return Count() - 1;
}

void TVelRpcIntegerArray::AddAsString(const std::string& text) {
  Add(VelTextToInt32(text));
}

std::string TVelRpcIntegerArray::GetAsString(int index) const {
  // at() throws std::out_of_range for an index outside the array.
  return std::to_string(items_.at(index));
}

namespace {

// Integer and string arrays copy element by element through the element's text.
void AssignThroughText(TVelRpcArray& target, const TVelRpcItem& source) {
  // A source that is not an array leaves the target empty, since the callers clear it first.
  const auto* array = dynamic_cast<const TVelRpcArray*>(&source);
  if (!array) return;
  for (int i = 0; i < array->Count(); ++i)
    target.AddAsString(array->GetAsString(i));
}

}  // namespace

void TVelRpcIntegerArray::Assign(const TVelRpcItem& source) {
  if (&source == this) return;
  Clear();
  AssignThroughText(*this, source);
}

const TVelRpcClassInfo& TVelRpcStringArray::StaticClass() {
  static const TVelRpcClassInfo info{"TVelRpcStringArray", &TVelRpcArray::StaticClass,
                                     &VelFactory<TVelRpcStringArray>, &NoFields,
                                     TVelRpcShape::StringArray};
  return info;
}

int TVelRpcStringArray::Add(std::string text) {
  items_.push_back(std::move(text));
  return Count() - 1;
}

void TVelRpcStringArray::AddAsString(const std::string& text) {
  Add(text);
}

std::string TVelRpcStringArray::GetAsString(int index) const {
  return items_.at(index);
}

void TVelRpcStringArray::Assign(const TVelRpcItem& source) {
  if (&source == this) return;
  Clear();
  AssignThroughText(*this, source);
}

const TVelRpcClassInfo& TVelRpcStructArray::StaticClass() {
  static const TVelRpcClassInfo info{"TVelRpcStructArray", &TVelRpcArray::StaticClass,
                                     &VelFactory<TVelRpcStructArray>, &NoFields,
                                     TVelRpcShape::StructArray};
  return info;
}

int TVelRpcStructArray::AddItem(std::unique_ptr<TVelRpcItem> item) {
  // Null elements are refused, so every stored element is an object.
  if (!item) throw std::invalid_argument("a struct array holds no empty elements");
  items_.push_back(std::move(item));
  return Count() - 1;
}

TVelRpcItem& TVelRpcStructArray::AddNewItem() {
  if (!ItemClass) VelRpcFail(VelRpcMessage("No class type defined in \"%s\".", ClassName()));
  return ItemAt(AddItem(ItemClass->Create()));
}

void TVelRpcStructArray::Assign(const TVelRpcItem& source) {
  if (&source == this) return;
  Clear();
  const auto* array = dynamic_cast<const TVelRpcStructArray*>(&source);
  if (!array) return;
  for (int i = 0; i < array->Count(); ++i) {
    // ItemClass is checked only when the source has elements, so copying an empty array needs
    // none.
    if (!ItemClass) VelRpcFail(VelRpcMessage("No class type defined in \"%s\".", ClassName()));
    auto item = ItemClass->Create();
    // Each element is a new ItemClass object filled by Assign, not the source's own element.
    item->Assign(array->ItemAt(i));
    AddItem(std::move(item));
  }
}

// ---- parameter blocks

const TVelRpcClassInfo& TVelRpcParameters::StaticClass() {
  static const TVelRpcClassInfo info{"TVelRpcParameters", &TVelRpcItem::StaticClass, nullptr,
                                     &NoFields, TVelRpcShape::Parameters};
  return info;
}

void TVelRpcParameters::VelInitParameters(const TVelRpcClassInfo& cls) {
  return_ = nullptr;
  for (const TVelRpcField* field : cls.Fields()) {
    // Picks the field named exactly "Return", case-sensitively; with several such fields, the last
    // one in table order wins.
    if (std::string_view(field->Name) == "Return") return_ = field;
  }
  VelCreateNested(cls);
  // VelCreateNested sets OwnsNested, so mode 0 clears it afterwards.
  if (mode_ == 0) OwnsNested = false;
}

bool TVelRpcParameters::CanLoadField(const TVelRpcField& field) const {
  // Mode 0 is an outgoing call: it loads only Return and saves every other field. Any other mode
  // does the reverse.
  return mode_ == 0 ? &field == return_ : &field != return_;
}

bool TVelRpcParameters::CanSaveField(const TVelRpcField& field) const {
  return mode_ == 0 ? &field != return_ : &field == return_;
}
