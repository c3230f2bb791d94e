/*
 * Adapts live Qt objects to TVelTranslatable so that TranslateForm can walk a form and write
 * translated texts into it. TQtObject lists an object's published texts, string lists and
 * sub-objects, writes a text back through a declared property or the kDesignedTexts table, and for
 * a form visits its named descendants. TQtStringList and TQtCollection wrap string-list properties
 * and TVelCollection items, handing each item back as a TQtObject. Each adapter is a stack object
 * alive only during the visit call it is passed to, so a visitor must not keep it.
 */
#include "ui/vel_formtranslate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <array>
#include <functional>
#include <string>

#include "localisation/vel_lang.h"
#include "localisation/vel_translate.h"
#include "text/vel_utils.h"
#include "ui/vel_collection.h"
#include "ui/vel_form.h"
#include "ui/vel_qtstrings.h"

namespace {

// A tab page's caption lives in its tab widget.
QTabWidget* TabWidgetOfPage(QObject* object) {
  auto* page = qobject_cast<QWidget*>(object);
  // A QTabWidget keeps its pages inside an inner QStackedWidget, so a page's parent is that stack
  // and its grandparent the tab widget; any other object yields nullptr.
  if (!page || !qobject_cast<QStackedWidget*>(page->parentWidget())) return nullptr;
  return qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
}

// The designed text properties of standard Qt widgets, first match per name wins.
struct TDesignedText {
  const char* Name;
  bool (*Applies)(QObject*);
  void (*Set)(QObject*, const QString&);
};

// Entries sharing a name are tried top-down and the first whose Applies holds is used, so a tab
// page that is also a group box gets its tab text, not its title; the window entry is reached only
// by objects the earlier Caption checks did not match.
const std::array<TDesignedText, 7> kDesignedTexts{{
    {"Caption", [](QObject* o) { return TabWidgetOfPage(o) != nullptr; },
     [](QObject* o, const QString& t) {
       QTabWidget* tabs = TabWidgetOfPage(o);
       tabs->setTabText(tabs->indexOf(static_cast<QWidget*>(o)), t);
     }},
    {"Caption", [](QObject* o) { return o->inherits("QAbstractButton"); },
     [](QObject* o, const QString& t) { static_cast<QAbstractButton*>(o)->setText(t); }},
    {"Caption", [](QObject* o) { return o->inherits("QLabel"); },
     [](QObject* o, const QString& t) { static_cast<QLabel*>(o)->setText(t); }},
    {"Caption", [](QObject* o) { return o->inherits("QGroupBox"); },
     [](QObject* o, const QString& t) { static_cast<QGroupBox*>(o)->setTitle(t); }},
    {"Caption",
     [](QObject* o) { return o->isWidgetType() && static_cast<QWidget*>(o)->isWindow(); },
     [](QObject* o, const QString& t) { static_cast<QWidget*>(o)->setWindowTitle(t); }},
    {"Text", [](QObject* o) { return o->inherits("QLineEdit"); },
     [](QObject* o, const QString& t) { static_cast<QLineEdit*>(o)->setText(t); }},
    {"Hint", [](QObject* o) { return o->isWidgetType(); },
     [](QObject* o, const QString& t) { static_cast<QWidget*>(o)->setToolTip(t); }},
}};

// Qt's own properties begin with a lower-case letter, so only capitalised names count; an empty
// name fails on its terminating character.
bool IsPublishedName(const char* name) {
  return name[0] >= 'A' && name[0] <= 'Z';
}

bool IsForm(QObject* object) {
  return qobject_cast<TVelForm*>(object) != nullptr;
}

// Qt's own helper objects carry names too; they are no designed components.
bool IsDesignedName(const QString& name) {
  return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

class TQtStringList : public TVelTranslatable {
 public:
  TQtStringList(QObject& owner, const char* property) : owner_(owner), property_(property) {}
  TVelTranslatableKind Kind() const override { return TVelTranslatableKind::StringList; }
  size_t Count() const override {
    return static_cast<size_t>(owner_.property(property_).toStringList().size());
  }
  // Each call reads the property afresh, so Count and SetLine see the current list; an index past
  // its end is ignored, otherwise the whole list is written back with that one line replaced.
  void SetLine(size_t index, const std::string& text) override {
    QStringList lines = owner_.property(property_).toStringList();
    if (index >= static_cast<size_t>(lines.size())) return;
    lines[static_cast<qsizetype>(index)] = ToQString(text);
    owner_.setProperty(property_, lines);
  }

 private:
  QObject& owner_;
  const char* property_;
};

class TQtObject;

class TQtCollection : public TVelTranslatable {
 public:
  explicit TQtCollection(TVelCollection& collection) : collection_(collection) {}
  TVelTranslatableKind Kind() const override { return TVelTranslatableKind::Collection; }
  size_t Count() const override { return static_cast<size_t>(collection_.Count()); }
  void VisitItem(size_t index, const Visit& visit) override;

 private:
  TVelCollection& collection_;
};

class TQtObject : public TVelTranslatable {
 public:
  TQtObject(QObject& object, TVelComponentRole role) : object_(object), role_(role) {}

  // Reports readable published properties: writable QString ones as plain texts (null adapter),
  // writable QStringList ones through a TQtStringList, non-null QObject pointers as a
  // TQtCollection when they are a TVelCollection, else as a nested TQtObject without a role. Other
  // types are skipped.
  void VisitProperties(const PropertyVisit& visit) override {
    const QMetaObject* meta = object_.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
      const QMetaProperty property = meta->property(i);
      if (!IsPublishedName(property.name()) || !property.isReadable()) continue;
      const QMetaType type = property.metaType();
      if (type.id() == QMetaType::QString) {
        if (property.isWritable()) visit(property.name(), nullptr);
      } else if (type.id() == QMetaType::QStringList) {
        if (!property.isWritable()) continue;
        TQtStringList lines(object_, property.name());
        visit(property.name(), &lines);
      } else if (type.flags() & QMetaType::PointerToQObject) {
        QObject* value = qvariant_cast<QObject*>(property.read(&object_));
        if (!value) continue;
        if (auto* collection = qobject_cast<TVelCollection*>(value)) {
          TQtCollection items(*collection);
          visit(property.name(), &items);
        } else {
          TQtObject sub(*value, TVelComponentRole::None);
          visit(property.name(), &sub);
        }
      }
    }
    // Then the table's names the object does not declare itself; seen keeps each name to one
    // report, made for the first entry that applies, so a button yields one Caption.
    std::vector<const char*> seen;
    for (const TDesignedText& text : kDesignedTexts) {
      if (meta->indexOfProperty(text.Name) >= 0) continue;
      if (std::find_if(seen.begin(), seen.end(), [&](const char* name) {
            return std::string_view(name) == text.Name;
          }) != seen.end()) {
        continue;
      }
      if (!text.Applies(&object_)) continue;
      seen.push_back(text.Name);
      visit(text.Name, nullptr);
    }
  }

  // Mirrors VisitProperties: a declared property of that name takes the value, otherwise the first
  // table entry with that name that applies sets it; a name matching neither is dropped silently.
  void SetString(std::string_view name, const std::string& text) override {
    const std::string key(name);
    const QString value = ToQString(text);
    if (object_.metaObject()->indexOfProperty(key.c_str()) >= 0) {
      object_.setProperty(key.c_str(), value);
      return;
    }
    for (const TDesignedText& designed : kDesignedTexts) {
      if (key == designed.Name && designed.Applies(&object_)) {
        designed.Set(&object_, value);
        return;
      }
    }
  }

  TVelComponentRole Role() const override { return role_; }
  std::string ComponentName() const override { return FromQString(object_.objectName()); }

  // Only a form has components; sub-objects and components report none, their named children being
  // reached by the form's own walk.
  void VisitComponents(const Visit& visit) override {
    if (role_ != TVelComponentRole::Form) return;
    VisitOwned(object_, visit);
  }

  // Collects class names from the most derived class upward and stops at the first Qt class, so
  // TDerived → TVelForm → QDialog gives {TDerived, TVelForm}.
  std::vector<std::string> ClassChain() const override {
    std::vector<std::string> chain;
    for (const QMetaObject* meta = object_.metaObject(); meta; meta = meta->superClass()) {
      const std::string name = meta->className();
      if (name.empty() || name[0] == 'Q') break;  // Qt's own classes are the general form class
      chain.push_back(name);
    }
    return chain;
  }

  const void* Identity() const override { return &object_; }

 private:
  // Every named descendant is a component of the form; a nested form is one of its own.
  static void VisitOwned(QObject& parent, const Visit& visit) {
    // Depth-first in Qt's child order. A nested form is reported as a form and not descended into,
    // since its own adapter visits its components; an unnamed or qt_ child is not reported, yet
    // its descendants are still searched.
    for (QObject* child : parent.children()) {
      if (IsForm(child)) {
        TQtObject form(*child, TVelComponentRole::Form);
        visit(form);
        continue;
      }
      if (IsDesignedName(child->objectName())) {
        TQtObject component(*child, TVelComponentRole::Component);
        visit(component);
      }
      VisitOwned(*child, visit);
    }
  }

  QObject& object_;
  TVelComponentRole role_;
};

void TQtCollection::VisitItem(size_t index, const Visit& visit) {
  // A null item is skipped; otherwise the item is exposed as a plain object so its published
  // properties, such as Description, can be translated.
  QObject* item = collection_.Item(static_cast<int>(index));
  if (!item) return;
  TQtObject adapter(*item, TVelComponentRole::None);
  visit(adapter);
}

}  // namespace

void TranslateQtForm(TVelLang& lang, QWidget& form) {
  TQtObject adapter(form, TVelComponentRole::Form);
  TranslateForm(lang, adapter);
}

void InstallFormTranslator(TVelLang& lang) {
  // The top-level widgets are listed at each call, so forms opened after installation are
  // included; windows that are not TVelForm are left alone.
  lang.SetFormTranslator([](TVelLang& language) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (IsForm(window)) TranslateQtForm(language, *window);
    }
  });
}
