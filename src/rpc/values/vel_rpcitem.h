// The value model of remote calls: every record, list, array and parameter block exchanged with
// the server derives from TVelRpcItem. A record class is its members plus one static field table in
// wire order; the generic code here and in the three wire forms does everything else from that
// table (create, copy, clear, free, write, read).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "text/vel_datetime.h"

class TVelRpcItem;
class TVelXmlReader;
class TVelJsonReader;

// Format codes carried by every client and passed to every encoding call.
inline constexpr uint8_t VEL_RPC_BINARY = 0;
inline constexpr uint8_t VEL_RPC_XML = 1;
inline constexpr uint8_t VEL_RPC_JSON = 2;

// Highest ordinal of an enumeration; registered with VEL_RPC_ENUM.
template <typename E>
struct TVelEnumInfo;

#define VEL_RPC_ENUM(E, LastElement)                                      \
  template <>                                                             \
  struct TVelEnumInfo<E> {                                                \
    static constexpr int32_t High = static_cast<int32_t>(E::LastElement); \
  };

// A set of up to 32 elements of an enumeration: the element with ordinal i is bit i.
template <typename E>
struct TVelSet {
  uint32_t Bits = 0;

  constexpr TVelSet() = default;
  constexpr explicit TVelSet(uint32_t bits) : Bits(bits) {}
  constexpr TVelSet(std::initializer_list<E> elements) {
    for (const E e : elements)
      Include(e);
  }
  constexpr bool Contains(E e) const { return (Bits >> static_cast<unsigned>(e)) & 1u; }
  constexpr void Include(E e) { Bits |= 1u << static_cast<unsigned>(e); }
  constexpr void Exclude(E e) { Bits &= ~(1u << static_cast<unsigned>(e)); }
  constexpr bool Empty() const { return Bits == 0; }
  friend constexpr bool operator==(const TVelSet&, const TVelSet&) = default;
};

// Arbitrary bytes; carried as Base64 in XML-RPC and JSON, unlike a String.
class TVelRpcBinary : public std::string {
 public:
  using std::string::string;
  TVelRpcBinary() = default;
  TVelRpcBinary(std::string bytes) : std::string(std::move(bytes)) {}
};

// Field kinds of a record's table.
enum class TVelFieldKind : uint8_t {
  Integer,
  Enumeration,
  Boolean,
  Set,
  Float,
  DateTime,
  String,
  Binary,
  Int64,
  Nested
};

// A reference from a record to a nested record, list or array. An object the field created or was
// handed as unique_ptr is owned and freed with the field; one set with reset(T*) stays the caller's
// (parameter blocks of outgoing calls point at the caller's records this way).
class TVelNestedBase {
 public:
  TVelNestedBase() = default;
  TVelNestedBase(const TVelNestedBase&) = delete;
  TVelNestedBase& operator=(const TVelNestedBase&) = delete;
  ~TVelNestedBase() { Clear(); }

  TVelRpcItem* Item() const { return item_; }
  bool Owned() const { return owned_; }
  explicit operator bool() const { return item_ != nullptr; }

  // Empties the field; frees the object when the field owns it.
  void Clear();
  void SetOwned(std::unique_ptr<TVelRpcItem> item);
  void SetBorrowed(TVelRpcItem* item);
  // Hands an owned object over; throws std::logic_error for an object the field only borrows.
  std::unique_ptr<TVelRpcItem> ReleaseItem();

 private:
  TVelRpcItem* item_ = nullptr;
  bool owned_ = false;
};

template <typename T>
class TVelNested : public TVelNestedBase {
 public:
  T* get() const { return static_cast<T*>(Item()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  // Points the field at an object that stays the caller's.
  void reset(T* item = nullptr) {
    if (item) {
      SetBorrowed(item);
    } else {
      Clear();
    }
  }
  void reset(std::unique_ptr<T> item) { SetOwned(std::move(item)); }
  std::unique_ptr<T> release() {
    return std::unique_ptr<T>(static_cast<T*>(ReleaseItem().release()));
  }
};

class TVelRpcClassInfo;

// One entry of a field table: name, kind, range and type-erased access to the member.
struct TVelRpcField {
  const char* Name;
  TVelFieldKind Kind;
  int32_t High;                              // Enumeration, Boolean: highest ordinal
  const TVelRpcClassInfo& (*NestedClass)();  // Nested only
  int64_t (*GetNumber)(const TVelRpcItem&);  // Integer, Enumeration, Boolean, Set, Int64
  void (*SetNumber)(TVelRpcItem&, int64_t);  // no range check; the callers check
  double (*GetFloat)(const TVelRpcItem&);    // Float, DateTime
  void (*SetFloat)(TVelRpcItem&, double);
  const std::string& (*GetText)(const TVelRpcItem&);  // String, Binary
  std::string& (*Text)(TVelRpcItem&);
  const TVelNestedBase& (*GetNested)(const TVelRpcItem&);  // Nested
  TVelNestedBase& (*Nested)(TVelRpcItem&);

  bool IsOrdinal() const {
    return Kind == TVelFieldKind::Integer || Kind == TVelFieldKind::Enumeration ||
           Kind == TVelFieldKind::Boolean || Kind == TVelFieldKind::Set;
  }
  bool IsRanged() const {
    return Kind == TVelFieldKind::Enumeration || Kind == TVelFieldKind::Boolean;
  }
};

// How the generic code treats a class.
enum class TVelRpcShape : uint8_t { Record, Parameters, IntegerArray, StringArray, StructArray };

// The class reference: name, parent, factory and field table (the parent's fields first).
class TVelRpcClassInfo {
 public:
  using TParent = const TVelRpcClassInfo& (*)();
  using TFactory = std::unique_ptr<TVelRpcItem> (*)(uint8_t mode);
  using TOwnFields = std::span<const TVelRpcField> (*)();

  TVelRpcClassInfo(const char* name, TParent parent, TFactory factory, TOwnFields ownFields,
                   TVelRpcShape shape)
      : Name(name), Parent(parent), Factory(factory), OwnFields(ownFields), Shape(shape) {}
  TVelRpcClassInfo(const TVelRpcClassInfo&) = delete;
  TVelRpcClassInfo& operator=(const TVelRpcClassInfo&) = delete;

  const char* const Name;
  const TParent Parent;    // none for the root
  const TFactory Factory;  // none for abstract classes
  const TOwnFields OwnFields;
  const TVelRpcShape Shape;

  // Every field, base class fields first; built once.
  std::span<const TVelRpcField* const> Fields() const;
  bool InheritsFrom(const TVelRpcClassInfo& other) const;
  // A fresh object of this class; the mode applies to parameter blocks only.
  std::unique_ptr<TVelRpcItem> Create(uint8_t mode = 1) const;

 private:
  mutable std::once_flag fieldsOnce_;
  mutable std::vector<const TVelRpcField*> fields_;
};

// Builds a field entry from a member pointer.
namespace vel_rpc_detail {

template <typename T>
struct TMemberTraits;
template <typename C, typename T>
struct TMemberTraits<T C::*> {
  using Class = C;
  using Type = T;
};

template <typename T>
struct TIsSet : std::false_type {};
template <typename E>
struct TIsSet<TVelSet<E>> : std::true_type {};

template <typename T>
struct TIsNested : std::false_type {};
template <typename T>
struct TIsNested<TVelNested<T>> : std::true_type {
  using Target = T;
};

template <auto Member>
auto& Ref(TVelRpcItem& item) {
  using Traits = TMemberTraits<decltype(Member)>;
  return static_cast<typename Traits::Class&>(item).*Member;
}
template <auto Member>
const auto& CRef(const TVelRpcItem& item) {
  using Traits = TMemberTraits<decltype(Member)>;
  return static_cast<const typename Traits::Class&>(item).*Member;
}

template <auto Member>
constexpr TVelRpcField MakeField(const char* name) {
  using T = typename TMemberTraits<decltype(Member)>::Type;
  TVelRpcField f{name,    TVelFieldKind::Integer,
                 0,       nullptr,
                 nullptr, nullptr,
                 nullptr, nullptr,
                 nullptr, nullptr,
                 nullptr, nullptr};
  if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                std::is_same_v<T, bool> || std::is_enum_v<T>) {
    if constexpr (std::is_same_v<T, int32_t>) {
      f.Kind = TVelFieldKind::Integer;
    } else if constexpr (std::is_same_v<T, int64_t>) {
      f.Kind = TVelFieldKind::Int64;
    } else if constexpr (std::is_same_v<T, bool>) {
      f.Kind = TVelFieldKind::Boolean;
      f.High = 1;
    } else {
      f.Kind = TVelFieldKind::Enumeration;
      f.High = TVelEnumInfo<T>::High;
    }
    f.GetNumber = [](const TVelRpcItem& item) -> int64_t {
      return static_cast<int64_t>(CRef<Member>(item));
    };
    f.SetNumber = [](TVelRpcItem& item, int64_t value) {
      if constexpr (std::is_same_v<T, bool>) {
        Ref<Member>(item) = value != 0;
      } else {
        Ref<Member>(item) = static_cast<T>(value);
      }
    };
  } else if constexpr (TIsSet<T>::value) {
    f.Kind = TVelFieldKind::Set;
    f.GetNumber = [](const TVelRpcItem& item) -> int64_t { return CRef<Member>(item).Bits; };
    f.SetNumber = [](TVelRpcItem& item, int64_t value) {
      Ref<Member>(item).Bits = static_cast<uint32_t>(value);
    };
  } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, TDateTime>) {
    if constexpr (std::is_same_v<T, double>) {
      f.Kind = TVelFieldKind::Float;
      f.GetFloat = [](const TVelRpcItem& item) { return CRef<Member>(item); };
      f.SetFloat = [](TVelRpcItem& item, double value) { Ref<Member>(item) = value; };
    } else {
      f.Kind = TVelFieldKind::DateTime;
      f.GetFloat = [](const TVelRpcItem& item) { return CRef<Member>(item).Value; };
      f.SetFloat = [](TVelRpcItem& item, double value) { Ref<Member>(item).Value = value; };
    }
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, TVelRpcBinary>) {
    f.Kind = std::is_same_v<T, std::string> ? TVelFieldKind::String : TVelFieldKind::Binary;
    f.GetText = [](const TVelRpcItem& item) -> const std::string& { return CRef<Member>(item); };
    f.Text = [](TVelRpcItem& item) -> std::string& { return Ref<Member>(item); };
  } else if constexpr (TIsNested<T>::value) {
    f.Kind = TVelFieldKind::Nested;
    f.NestedClass = []() -> const TVelRpcClassInfo& { return TIsNested<T>::Target::StaticClass(); };
    f.GetNested = [](const TVelRpcItem& item) -> const TVelNestedBase& {
      return CRef<Member>(item);
    };
    f.Nested = [](TVelRpcItem& item) -> TVelNestedBase& { return Ref<Member>(item); };
  } else {
    static_assert(!sizeof(T), "field type cannot travel in a remote call");
  }
  return f;
}

}  // namespace vel_rpc_detail

// The class reference of a class of the tree, declared inside its class body. The field table
// itself (VelOwnFields) comes from VEL_RPC_FIELDS in the class's source file.
#define VEL_RPC_CLASS_INFO(Cls, ParentCls, ShapeValue)                                  \
 public:                                                                                \
  static const TVelRpcClassInfo& StaticClass() {                                        \
    static const TVelRpcClassInfo info{#Cls, &ParentCls::StaticClass, &VelFactory<Cls>, \
                                       &Cls::VelOwnFields, ShapeValue};                 \
    return info;                                                                        \
  }                                                                                     \
  const TVelRpcClassInfo& ClassType() const override {                                  \
    return StaticClass();                                                               \
  }

// A record; a record derived from another record names that one as its parent.
#define VEL_RPC_RECORD(Cls, ParentCls)                     \
  VEL_RPC_CLASS_INFO(Cls, ParentCls, TVelRpcShape::Record) \
  static std::span<const TVelRpcField> VelOwnFields();     \
  Cls() {                                                  \
    VelCreateNested(StaticClass());                        \
  }

// A struct array whose elements are records of ElemCls; it has no fields of its own.
#define VEL_RPC_LIST(Cls, ElemCls)                                          \
  VEL_RPC_CLASS_INFO(Cls, TVelRpcStructArray, TVelRpcShape::StructArray)    \
  static std::span<const TVelRpcField> VelOwnFields() {                     \
    return {};                                                              \
  }                                                                         \
  Cls() {                                                                   \
    ItemClass = &ElemCls::StaticClass();                                    \
  }                                                                         \
  ElemCls& Items(int index) const {                                         \
    return static_cast<ElemCls&>(ItemAt(index));                            \
  }                                                                         \
  int Add(std::unique_ptr<ElemCls> item) {                                  \
    return AddItem(std::move(item));                                        \
  }                                                                         \
  ElemCls& AddNew() {                                                       \
    return static_cast<ElemCls&>(ItemAt(Add(std::make_unique<ElemCls>()))); \
  }

// The parameter block of one call; mode 0 for outgoing calls, 1 for incoming payloads.
#define VEL_RPC_PARAMS(Cls)                                            \
  VEL_RPC_CLASS_INFO(Cls, TVelRpcParameters, TVelRpcShape::Parameters) \
  static std::span<const TVelRpcField> VelOwnFields();                 \
  explicit Cls(uint8_t mode) : TVelRpcParameters(mode) {               \
    VelInitParameters(StaticClass());                                  \
  }

// The field table of a class in wire order: its own fields (a parent record's come first by
// itself). VEL_RPC_FIELDS(Cls) without fields declares an empty table.
#define VEL_FIELD(Member) vel_rpc_detail::MakeField<&VelSelf::Member>(#Member)
#define VEL_FIELD_NAMED(Member, WireName) vel_rpc_detail::MakeField<&VelSelf::Member>(WireName)
#define VEL_RPC_FIELDS(Cls, ...)                                \
  std::span<const TVelRpcField> Cls::VelOwnFields() {           \
    using VelSelf [[maybe_unused]] = Cls;                       \
    static const std::vector<TVelRpcField> fields{__VA_ARGS__}; \
    return fields;                                              \
  }

// Root of the tree.
class TVelRpcItem {
 public:
  TVelRpcItem() = default;
  TVelRpcItem(const TVelRpcItem&) = delete;
  TVelRpcItem& operator=(const TVelRpcItem&) = delete;
  virtual ~TVelRpcItem() = default;

  static const TVelRpcClassInfo& StaticClass();
  virtual const TVelRpcClassInfo& ClassType() const { return StaticClass(); }
  const char* ClassName() const { return ClassType().Name; }
  std::span<const TVelRpcField* const> Fields() const { return ClassType().Fields(); }
  const TVelRpcField* FindField(std::string_view name) const;  // ASCII case-insensitive

  // Whether nested objects created by this record are its own; false for mode-0 parameter blocks.
  bool OwnsNested = true;

  virtual bool CanLoadField(const TVelRpcField& field) const;
  virtual bool CanSaveField(const TVelRpcField& field) const;
  virtual void LoadFromXml(TVelXmlReader& reader);
  virtual void LoadFromJson(TVelJsonReader& reader);
  virtual void Assign(const TVelRpcItem& source);
  virtual void Clear();
  // Format 0 returns the bytes consumed from the 1-based offset; formats 1 and 2 return 0.
  virtual int LoadFromString(uint8_t format, std::string_view data, int offset = 1);
  virtual std::string SaveToString(uint8_t format) const;

 protected:
  template <typename Cls>
  static std::unique_ptr<TVelRpcItem> VelFactory([[maybe_unused]] uint8_t mode) {
    if constexpr (std::is_constructible_v<Cls>) {
      return std::make_unique<Cls>();
    } else {
      return std::make_unique<Cls>(mode);
    }
  }
  // Creates the nested objects of the class's own fields (records call it from their constructor).
  void VelCreateNested(const TVelRpcClassInfo& cls);
  void AssignFields(const TVelRpcItem& source);
  void ClearFields();
};

// Base of the three array kinds.
class TVelRpcArray : public TVelRpcItem {
 public:
  static const TVelRpcClassInfo& StaticClass();
  const TVelRpcClassInfo& ClassType() const override { return StaticClass(); }

  virtual int Count() const = 0;
  virtual void LoadItemFromXml(TVelXmlReader& reader);
  virtual void LoadItemFromJson(TVelJsonReader& reader);
  virtual void AddAsString(const std::string& text);
  virtual std::string GetAsString(int index) const;

  void LoadFromXml(TVelXmlReader& reader) override;
  void LoadFromJson(TVelJsonReader& reader) override;
};

class TVelRpcIntegerArray : public TVelRpcArray {
 public:
  static const TVelRpcClassInfo& StaticClass();
  const TVelRpcClassInfo& ClassType() const override { return StaticClass(); }

  int Count() const override { return static_cast<int>(items_.size()); }
  int Add(int32_t value);
  int32_t Items(int index) const { return items_.at(index); }
  void AddAsString(const std::string& text) override;
  std::string GetAsString(int index) const override;
  void Assign(const TVelRpcItem& source) override;
  void Clear() override { items_.clear(); }

 private:
  std::vector<int32_t> items_;
};

class TVelRpcStringArray : public TVelRpcArray {
 public:
  static const TVelRpcClassInfo& StaticClass();
  const TVelRpcClassInfo& ClassType() const override { return StaticClass(); }

  int Count() const override { return static_cast<int>(items_.size()); }
  int Add(std::string text);
  const std::string& Items(int index) const { return items_.at(index); }
  virtual bool IsBinary() const { return false; }
  void AddAsString(const std::string& text) override;
  std::string GetAsString(int index) const override;
  void Assign(const TVelRpcItem& source) override;
  void Clear() override { items_.clear(); }

 private:
  std::vector<std::string> items_;
};

class TVelRpcStructArray : public TVelRpcArray {
 public:
  static const TVelRpcClassInfo& StaticClass();
  const TVelRpcClassInfo& ClassType() const override { return StaticClass(); }

  // The class of the elements; set by each list class, empty in the bare class.
  const TVelRpcClassInfo* ItemClass = nullptr;

  int Count() const override { return static_cast<int>(items_.size()); }
  int AddItem(std::unique_ptr<TVelRpcItem> item);
  TVelRpcItem& ItemAt(int index) const { return *items_.at(index); }
  int Add(std::unique_ptr<TVelRpcItem> item) { return AddItem(std::move(item)); }
  TVelRpcItem& Items(int index) const { return ItemAt(index); }
  // A new element of ItemClass, appended; the reading side of XML and JSON.
  TVelRpcItem& AddNewItem();
  void LoadItemFromXml(TVelXmlReader& reader) override;
  void LoadItemFromJson(TVelJsonReader& reader) override;
  void Assign(const TVelRpcItem& source) override;
  void Clear() override { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TVelRpcItem>> items_;
};

// The parameter block of one remote call (mode 0) or one incoming payload (mode 1).
class TVelRpcParameters : public TVelRpcItem {
 public:
  static const TVelRpcClassInfo& StaticClass();
  const TVelRpcClassInfo& ClassType() const override { return StaticClass(); }

  uint8_t Mode() const { return mode_; }
  // The field named "Return", or none.
  const TVelRpcField* ReturnField() const { return return_; }

  bool CanLoadField(const TVelRpcField& field) const override;
  bool CanSaveField(const TVelRpcField& field) const override;
  void LoadFromXml(TVelXmlReader& reader) override;
  void LoadFromJson(TVelJsonReader& reader) override;

 protected:
  explicit TVelRpcParameters(uint8_t mode) : mode_(mode) {}
  void VelInitParameters(const TVelRpcClassInfo& cls);

 private:
  uint8_t mode_;
  const TVelRpcField* return_ = nullptr;
};

// Raises the general error of the value model.
[[noreturn]] void VelRpcFail(std::string message);
// Fills a fixed message pattern ("%s", "%d") with arguments.
std::string VelRpcMessage(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// The range check of enumeration and Boolean fields.
void VelCheckRange(const TVelRpcItem& item, const TVelRpcField& field, int64_t value);
