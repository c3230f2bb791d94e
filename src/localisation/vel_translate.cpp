/*
 * Walks a form's object tree through TVelTranslatable and writes the language's ClassProperties
 * texts into it. TranslateForm marks the form visited, narrows its class chain to names that have
 * entries, and starts TranslateObject at the empty path. TranslateObject extends the path with
 * property names, component names and [n] indexes, and hands owned forms and frames back to
 * TranslateForm so that each one uses its own class names.
 */
#include "localisation/vel_translate.h"

#include "localisation/vel_lang.h"

namespace {

// P.X, or X alone for the empty path.
std::string Join(const std::string& path, std::string_view name) {
  // Join("", "Caption") is "Caption"; Join("cxButtonNext", "Caption") is "cxButtonNext.Caption".
  return path.empty() ? std::string(name) : path + "." + std::string(name);
}

std::string Indexed(const std::string& path, size_t index) {
  // Indexed("Items", 0) is "Items[0]"; for the empty path it gives "[0]".
  return path + "[" + std::to_string(index) + "]";
}

// Forms and frames inside a component without a name.
void TranslateNestedForms(TVelLang& lang, TVelTranslatable& component) {
  // An unnamed component has no path of its own, so only the forms and frames below it, which
  // start a fresh path, are translated.
  component.VisitComponents([&](TVelTranslatable& child) {
    const TVelComponentRole role = child.Role();
    if (role == TVelComponentRole::Form || role == TVelComponentRole::Frame) {
      TranslateForm(lang, child);
    } else {
      TranslateNestedForms(lang, child);
    }
  });
}

}  // namespace

void TranslateForm(TVelLang& lang, TVelTranslatable& form) {
  // A form reached a second time during the same Apply run stops here, so it is translated once.
  if (!lang.MarkVisited(form.Identity())) return;
  const std::vector<std::string> names = lang.ClassNamesWithProperties(form.ClassChain());
  // When no class of the chain has entries, nothing below the form can match.
  if (!names.empty()) TranslateObject(lang, names, form, "");
}

void TranslateObject(TVelLang& lang, const std::vector<std::string>& names,
                     TVelTranslatable& object, const std::string& path) {
  if (!lang.HasAnyClassProperties()) return;
  switch (object.Kind()) {
    case TVelTranslatableKind::StringList:
      for (size_t n = 0; n < object.Count(); ++n) {
        const std::string text = lang.LookupClassProperty(names, Indexed(path, n));
        if (text.empty()) break;
        object.SetLine(n, text);
      }
      return;
    case TVelTranslatableKind::Collection:
      for (size_t n = 0; n < object.Count(); ++n) {
        const std::string itemPath = Indexed(path, n);
        // Items stop at the first one with no entry beginning with its path, as lines do above.
        if (!lang.HasClassPropertiesFor(names, itemPath)) break;
        object.VisitItem(
            n, [&](TVelTranslatable& item) { TranslateObject(lang, names, item, itemPath); });
      }
      return;
    case TVelTranslatableKind::Object:
      break;
  }
  // Properties are walked only when some entry begins with this path, which skips objects that
  // have no texts.
  if (lang.HasClassPropertiesFor(names, path)) {
    object.VisitProperties([&](std::string_view name, TVelTranslatable* value) {
      const std::string propertyPath = Join(path, name);
      if (value) {
        TranslateObject(lang, names, *value, propertyPath);
      } else if (std::string text = lang.LookupClassProperty(names, propertyPath); !text.empty()) {
        object.SetString(name, text);
      }
    });
  }
  // Objects with role None own no components, so the walk ends here for them.
  if (object.Role() == TVelComponentRole::None) return;
  object.VisitComponents([&](TVelTranslatable& child) {
    switch (child.Role()) {
      case TVelComponentRole::Form:
      case TVelComponentRole::Frame:
        TranslateForm(lang, child);
        break;
      default:
        if (child.ComponentName().empty()) {
          TranslateNestedForms(lang, child);
        } else {
          TranslateObject(lang, names, child, Join(path, child.ComponentName()));
        }
    }
  });
}
