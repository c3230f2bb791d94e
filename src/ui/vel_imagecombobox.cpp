/*
 * Keeps the combo box's entries in a TVelCollection of items, so their descriptions can be
 * translated, and mirrors that collection into the QComboBox list through Rebuild. Rebuild runs
 * when an item's Changed fires, when the collection's Changed fires, and when images are set or
 * added.
 */
#include "ui/vel_imagecombobox.h"

// Changed fires only on a real change, so setting an equal value causes no rebuild.
void TVelImageComboBoxItem::SetDescription(const QString& description) {
  if (description == description_) return;
  description_ = description;
  emit Changed();
}

void TVelImageComboBoxItem::SetValue(const QString& value) {
  if (value == value_) return;
  value_ = value;
  emit Changed();
}

void TVelImageComboBoxItem::SetImageIndex(int index) {
  if (index == imageIndex_) return;
  imageIndex_ = index;
  emit Changed();
}

TVelImageComboBox::TVelImageComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  connect(properties_.Items(), &TVelCollection::Changed, this, &TVelImageComboBox::Rebuild);
  connect(this, &QComboBox::activated, this, [this](int) { emit ValueChosen(Value()); });
}

TVelImageComboBoxItem* TVelImageComboBox::AddItem(const QString& description, const QString& value,
                                                  int imageIndex) {
  // The fields are set before the item's Changed is connected, so these setters trigger no rebuild
  // and one Rebuild follows at the end.
  auto* item = properties_.Items()->Add<TVelImageComboBoxItem>();
  item->SetDescription(description);
  item->SetValue(value);
  item->SetImageIndex(imageIndex);
  connect(item, &TVelImageComboBoxItem::Changed, this, &TVelImageComboBox::Rebuild);
  Rebuild();
  return item;
}

void TVelImageComboBox::ClearItems() {
  properties_.Items()->Clear();
}

void TVelImageComboBox::SetImages(std::vector<QIcon> images) {
  images_ = std::move(images);
  Rebuild();
}

int TVelImageComboBox::AddImage(const QIcon& image) {
  images_.push_back(image);
  Rebuild();
  // The index of the new image: with three images before, 3.
  return static_cast<int>(images_.size()) - 1;
}

QString TVelImageComboBox::Value() const {
  const int index = currentIndex();
  const QObject* item = properties_.Items()->Item(index);
  return item ? static_cast<const TVelImageComboBoxItem*>(item)->Value() : QString();
}

void TVelImageComboBox::SetValue(const QString& value) {
  TVelCollection* items = properties_.Items();
  int found = -1;
  // The first match wins; no match leaves found at -1, which selects nothing.
  for (int i = 0; i < items->Count() && found < 0; ++i) {
    if (static_cast<TVelImageComboBoxItem*>(items->Item(i))->Value() == value) found = i;
  }
  // Blocked so a selection made by code raises no signals.
  const QSignalBlocker quiet(this);
  setCurrentIndex(found);
}

void TVelImageComboBox::Rebuild() {
  // Signals stay blocked while the list is cleared and refilled. The previous index is kept if
  // still in range: with index 3 selected and only 2 items left, nothing is selected.
  const QSignalBlocker quiet(this);
  const int selected = currentIndex();
  QComboBox::clear();
  TVelCollection* items = properties_.Items();
  for (int i = 0; i < items->Count(); ++i) {
    const auto* item = static_cast<TVelImageComboBoxItem*>(items->Item(i));
    const int image = item->ImageIndex();
    // An ImageIndex outside the image list gives an empty icon.
    const QIcon icon = image >= 0 && image < static_cast<int>(images_.size())
                           ? images_[static_cast<size_t>(image)]
                           : QIcon();
    addItem(icon, item->Description(), item->Value());
  }
  setCurrentIndex(selected < count() ? selected : -1);
}
