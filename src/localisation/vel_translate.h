// Translation of designed forms from a language's ClassProperties. The walk is written once here
// against a small view of an object tree; the UI layer adapts its widgets to TVelTranslatable.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TVelLang;

enum class TVelTranslatableKind { Object, StringList, Collection };
enum class TVelComponentRole { None, Component, Form, Frame };

// The published view of one object: a form, a component, a sub-object, a collection or a string
// list. Texts are Windows-1252.
class TVelTranslatable {
 public:
  using Visit = std::function<void(TVelTranslatable&)>;
  // name, and the property's object for an object property or none for a string property.
  // Object properties that hold no object are not visited.
  using PropertyVisit = std::function<void(std::string_view name, TVelTranslatable* object)>;

  virtual ~TVelTranslatable() = default;

  virtual TVelTranslatableKind Kind() const { return TVelTranslatableKind::Object; }

  // String lists: lines; collections: items.
  virtual size_t Count() const { return 0; }
  virtual void SetLine(size_t /*index*/, const std::string& /*text*/) {}
  virtual void VisitItem(size_t /*index*/, const Visit& /*visit*/) {}

  // Published properties of kinds string and object, in declaration order.
  virtual void VisitProperties(const PropertyVisit& /*visit*/) {}
  virtual void SetString(std::string_view /*name*/, const std::string& /*text*/) {}

  // Components: what they are, their name and the components they own, in order.
  virtual TVelComponentRole Role() const { return TVelComponentRole::None; }
  virtual std::string ComponentName() const { return {}; }
  virtual void VisitComponents(const Visit& /*visit*/) {}

  // Forms and frames: their class names, most derived first (for a form up to, not including,
  // the general form class).
  virtual std::vector<std::string> ClassChain() const { return {}; }
  // What identifies the object across views of it (the visited-forms list).
  virtual const void* Identity() const { return this; }
};

// Translates one form or frame and, through it, the forms and frames it owns.
void TranslateForm(TVelLang& lang, TVelTranslatable& form);
// The walk below a form: string-list lines and collection items while entries exist for them,
// properties where some entry begins with the object's path, then owned components.
void TranslateObject(TVelLang& lang, const std::vector<std::string>& names,
                     TVelTranslatable& object, const std::string& path);
