#include "ui/vel_radiogroup.h"

#include <QGridLayout>
#include <QRadioButton>

void TVelRadioGroupItem::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  emit CaptionChanged();
}

TVelRadioGroupProperties::TVelRadioGroupProperties(QObject* parent) : QObject(parent) {
  connect(&items_, &TVelCollection::Changed, this, &TVelRadioGroupProperties::LayoutChanged);
}

void TVelRadioGroupProperties::SetColumns(int columns) {
  columns = std::max(columns, 1);
  if (columns == columns_) return;
  columns_ = columns;
  emit LayoutChanged();
}

TVelRadioGroup::TVelRadioGroup(QWidget* parent) : QGroupBox(parent), grid_(new QGridLayout(this)) {
  connect(&properties_, &TVelRadioGroupProperties::LayoutChanged, this, &TVelRadioGroup::Rebuild);
}

TVelRadioGroupItem* TVelRadioGroup::AddItem(const QString& caption, const QString& value) {
  auto* item = properties_.Items()->Add<TVelRadioGroupItem>();
  item->SetCaption(caption);
  item->SetValue(value);
  Rebuild();
  return item;
}

int TVelRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->isChecked()) return static_cast<int>(i);
  }
  return -1;
}

void TVelRadioGroup::SetItemIndex(int index) {
  if (index == ItemIndex()) return;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setChecked(static_cast<int>(i) == index);
  }
  emit ItemIndexChanged(ItemIndex());
}

QRadioButton* TVelRadioGroup::Button(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size())
             ? buttons_[static_cast<size_t>(index)].get()
             : nullptr;
}

void TVelRadioGroup::Rebuild() {
  const int checked = ItemIndex();
  buttons_.clear();
  TVelCollection* items = properties_.Items();
  const int columns = properties_.Columns();
  const int rows = (items->Count() + columns - 1) / columns;
  for (int i = 0; i < items->Count(); ++i) {
    auto* item = static_cast<TVelRadioGroupItem*>(items->Item(i));
    auto owned = std::make_unique<QRadioButton>(item->Caption(), this);
    QRadioButton* button = owned.get();
    connect(item, &TVelRadioGroupItem::CaptionChanged, button,
            [button, item] { button->setText(item->Caption()); });
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      if (on) emit ItemIndexChanged(ItemIndex());
    });
    grid_->addWidget(button, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
    buttons_.push_back(std::move(owned));
  }
  if (checked >= 0 && checked < static_cast<int>(buttons_.size())) {
    buttons_[static_cast<size_t>(checked)]->setChecked(true);
  }
}
