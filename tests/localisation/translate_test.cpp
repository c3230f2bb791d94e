/*
 * Drives TranslateForm and TVelLang::Apply over an in-memory tree of FakeObject nodes that
 * implement TVelTranslatable, after loading a language file whose ClassProperties section holds
 * the entries. Each node answers the translator from plain vectors: its kind, role, name and class
 * chain, its string properties and named sub-objects, and its string-list lines or collection
 * items. The counters propertyWalks and writes record how often the translator visited or changed
 * a node. With them the tests check that nodes without entries are skipped and that each form is
 * handled once per Apply. The fixture's TempFolder and TVelLang are created afresh for each test.
 */
#include "localisation/vel_translate.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "localisation/temp_folder.h"
#include "localisation/vel_lang.h"

namespace {

// An in-memory object tree standing in for forms and their components.
struct FakeObject : TVelTranslatable {
  // Chooses what Count reports: StringList counts lines, and every other kind counts items.
  TVelTranslatableKind kind = TVelTranslatableKind::Object;
  TVelComponentRole role = TVelComponentRole::None;
  std::string name;
  std::vector<std::string> classChain;
  // Property name and value pairs; VisitProperties offers each with a null object, which is how
  // the visitor tells a string property from a sub-object.
  std::vector<std::pair<std::string, std::string>> strings;
  std::vector<std::pair<std::string, std::unique_ptr<FakeObject>>> objects;
  std::vector<std::string> lines;
  std::vector<std::unique_ptr<FakeObject>> items;
  std::vector<std::unique_ptr<FakeObject>> components;
  // Raised on each VisitProperties call; writes is raised on each SetLine or SetString, even when
  // SetString finds no matching key.
  int propertyWalks = 0;
  int writes = 0;

  TVelTranslatableKind Kind() const override { return kind; }
  size_t Count() const override {
    return kind == TVelTranslatableKind::StringList ? lines.size() : items.size();
  }
  void SetLine(size_t index, const std::string& text) override {
    // at() throws for an index past the lines, so a write beyond the list fails the test instead
    // of growing it.
    lines.at(index) = text;
    ++writes;
  }
  void VisitItem(size_t index, const Visit& visit) override { visit(*items.at(index)); }
  void VisitProperties(const PropertyVisit& visit) override {
    ++propertyWalks;
    for (auto& [property, value] : strings)
      visit(property, nullptr);
    for (auto& [property, value] : objects)
      visit(property, value.get());
  }
  void SetString(std::string_view property, const std::string& text) override {
    for (auto& [key, value] : strings) {
      if (key == property) value = text;
    }
    ++writes;
  }
  TVelComponentRole Role() const override { return role; }
  std::string ComponentName() const override { return name; }
  void VisitComponents(const Visit& visit) override {
    for (auto& component : components)
      visit(*component);
  }
  std::vector<std::string> ClassChain() const override { return classChain; }

  std::string String(std::string_view property) const {
    for (const auto& [key, value] : strings) {
      if (key == property) return value;
    }
    return "<none>";
  }
  // Throws out_of_range rather than handing back an empty node, so a test looking for a missing
  // sub-object fails at once.
  FakeObject& Object(std::string_view property) {
    for (auto& [key, value] : objects) {
      if (key == property) return *value;
    }
    throw std::out_of_range("no object property");
  }
  FakeObject& Add(std::unique_ptr<FakeObject> component) {
    components.push_back(std::move(component));
    return *components.back();
  }
};

// A plain component with a Caption and an empty Hint, the string properties the entries in the
// tests refer to.
std::unique_ptr<FakeObject> Component(std::string name, std::string caption) {
  auto c = std::make_unique<FakeObject>();
  c->role = TVelComponentRole::Component;
  c->name = std::move(name);
  c->strings = {{"Caption", std::move(caption)}, {"Hint", ""}};
  return c;
}

// The first class of chain is the most derived one and becomes the form's name. Every form gets
// designed Caption and Hint values and a Font sub-object with no entries, so Font's walk count
// shows whether sub-objects without entries are visited.
std::unique_ptr<FakeObject> Form(TVelComponentRole role, std::vector<std::string> chain) {
  auto f = std::make_unique<FakeObject>();
  f->role = role;
  f->name = chain.front();
  f->classChain = std::move(chain);
  f->strings = {{"Caption", "designed"}, {"Hint", "designed"}};
  auto font = std::make_unique<FakeObject>();
  font->strings = {{"Name", "Tahoma"}};
  f->objects.emplace_back("Font", std::move(font));
  return f;
}

// The main form: buttons, a combo box whose items live in a collection under Properties, a memo
// with a string list, a nameless holder with a frame, and an owned dialog form.
std::unique_ptr<FakeObject> MainForm() {
  // Class chain TVelConverter then TVelForm, so entries for either class apply, the first class
  // taking precedence.
  auto form = Form(TVelComponentRole::Form, {"TVelConverter", "TVelForm"});
  form->Add(Component("cxButtonNext", "Weiter"));
  form->Add(Component("cxButtonBack",
                      "Zur\xFC"
                      "ck"));
  auto combo = Component("cxComboBoxLanguages", "");
  auto properties = std::make_unique<FakeObject>();
  auto items = std::make_unique<FakeObject>();
  items->kind = TVelTranslatableKind::Collection;
  for (const char* description : {"Deutsch", "Englisch", "Spanisch"}) {
    auto item = std::make_unique<FakeObject>();
    item->strings = {{"Description", description}};
    items->items.push_back(std::move(item));
  }
  properties->objects.emplace_back("Items", std::move(items));
  combo->objects.emplace_back("Properties", std::move(properties));
  form->Add(std::move(combo));
  auto memo = Component("cxMemo", "");
  auto lines = std::make_unique<FakeObject>();
  lines->kind = TVelTranslatableKind::StringList;
  lines->lines = {"null", "eins", "zwei"};
  memo->objects.emplace_back("Lines", std::move(lines));
  form->Add(std::move(memo));
  // holder and inner have empty names, so the frame sits three levels down at components[4], then
  // components[0], then components[0].
  auto holder = Component("", "");
  auto inner = Component("", "");
  inner->Add(Form(TVelComponentRole::Frame, {"TVelFrameInfo", "TFrame"}));
  holder->Add(std::move(inner));
  form->Add(std::move(holder));
  // components[5]: a second form owned by the main form, with its own class chain.
  form->Add(Form(TVelComponentRole::Form, {"TVelDialog", "TVelForm"}));
  return form;
}

class TranslateTest : public ::testing::Test {
 protected:
  // Prefixes a Global section with a Version line and a ClassProperties header, so entries is the
  // body of that section, each line ended by CR LF.
  void LoadProperties(const std::string& entries) {
    lang_.Load(
        folder_.Write("a.mnLang", "[Global]\r\nVersion=1.0\r\n[ClassProperties]\r\n" + entries));
  }
  TempFolder folder_;
  TVelLang lang_;
};

TEST_F(TranslateTest, WalksPropertiesComponentsCollectionsAndStringLists) {
  LoadProperties(
      "TVelConverter.Caption=Converter\r\n"
      "TVelForm.Hint=Form hint\r\n"
      "TVelConverter.cxButtonNext.Caption=&Next\r\n"
      "TVelForm.cxButtonNext.Caption=&Forward\r\n"
      "TVelConverter.cxButtonBack.Caption=\r\n"
      "TVelConverter.cxComboBoxLanguages.Properties.Items[0].Description=German\r\n"
      "TVelConverter.cxComboBoxLanguages.Properties.Items[1].Description=English\r\n"
      "TVelConverter.cxMemo.Lines[0]=zero\r\n"
      "TVelConverter.cxMemo.Lines[2]=two\r\n"
      "TVelFrameInfo.Caption=Info frame\r\n"
      "TVelForm.Caption=Any form\r\n");
  auto form = MainForm();
  // One call translates the main form and, through its component tree, the frame and the owned
  // dialog as well.
  TranslateForm(lang_, *form);

  EXPECT_EQ(form->String("Caption"), "Converter");  // the most derived class wins
  EXPECT_EQ(form->String("Hint"), "Form hint");     // an ancestor's entry serves
  FakeObject& next = *form->components[0];
  EXPECT_EQ(next.String("Caption"), "&Next");
  EXPECT_EQ(form->components[1]->String("Caption"),
            "Zur\xFC"
            "ck");  // empty entry: as designed
  FakeObject& items = form->components[2]->Object("Properties").Object("Items");
  EXPECT_EQ(items.items[0]->String("Description"), "German");
  EXPECT_EQ(items.items[1]->String("Description"), "English");
  EXPECT_EQ(items.items[2]->String("Description"), "Spanisch");
  EXPECT_EQ(items.items[2]->propertyWalks, 0);  // no entries: not visited
  // Line 1 has no entry, so the walk stops before line 2.
  EXPECT_EQ(form->components[3]->Object("Lines").lines,
            (std::vector<std::string>{"zero", "eins", "zwei"}));
  // Sub-objects without entries are not walked.
  EXPECT_EQ(form->Object("Font").propertyWalks, 0);
  // A frame inside nameless components is translated under its own class.
  FakeObject& frame = *form->components[4]->components[0]->components[0];
  EXPECT_EQ(frame.String("Caption"), "Info frame");
  // An owned form is translated as a form of its own.
  EXPECT_EQ(form->components[5]->String("Caption"), "Any form");
}

TEST_F(TranslateTest, ApplyTranslatesEveryOpenFormOnce) {
  LoadProperties("TVelForm.Caption=Any form\r\n");
  auto main = MainForm();
  FakeObject& dialog = *main->components[5];
  // Apply calls this translator. It translates the main form, which already reaches the dialog,
  // and then the dialog again, as if both were open.
  lang_.SetFormTranslator([&](TVelLang& lang) {
    TranslateForm(lang, *main);
    TranslateForm(lang, dialog);  // also open on its own
  });
  lang_.Apply();
  EXPECT_EQ(main->String("Caption"), "Any form");
  EXPECT_EQ(dialog.String("Caption"), "Any form");
  // A single SetString for the single TVelForm.Caption entry and a single property walk show that
  // the second TranslateForm on the dialog changed nothing during this Apply.
  EXPECT_EQ(dialog.writes, 1);
  EXPECT_EQ(dialog.propertyWalks, 1);
}

TEST_F(TranslateTest, NothingIsTouchedWithoutClassProperties) {
  // A ClassProperties section with no entries at all.
  LoadProperties("");
  auto form = MainForm();
  TranslateForm(lang_, *form);
  EXPECT_EQ(form->String("Caption"), "designed");
  // When the section is empty, not even the top form's properties are walked.
  EXPECT_EQ(form->propertyWalks, 0);
  EXPECT_EQ(form->components[0]->propertyWalks, 0);
}

}  // namespace
