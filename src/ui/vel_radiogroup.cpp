/*
 * Implements a radio group whose buttons are rebuilt from an item collection. Adding an item, a
 * collection change or a new column count rebuilds every button, while a caption change updates
 * its button's text directly. Buttons wrap their captions, so they report height-for-width and
 * paint indicator and text themselves with the same flags they measure with. The checked index
 * lives only in the buttons: Rebuild reads it before clearing them and restores it when it still
 * exists. Buttons fill the grid column by column.
 */
#include "ui/vel_radiogroup.h"

#include <QGridLayout>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>

TVelRadioButton::TVelRadioButton(const QString& text, QWidget* parent)
    : QRadioButton(text, parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // This lets the layout ask heightForWidth for the wrapped height once it has chosen a width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int TVelRadioButton::IndicatorWidth() const {
  return style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this);
}

int TVelRadioButton::IndicatorHeight() const {
  return style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, this);
}

int TVelRadioButton::Spacing() const {
  return style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this);
}

int TVelRadioButton::heightForWidth(int width) const {
  // The text gets the width less indicator and gap, at least 1; with width 200, indicator 13 and
  // spacing 4 it wraps at 183 px. The height is the taller part plus 1 px above and below.
  const int textWidth = std::max(1, width - IndicatorWidth() - Spacing());
  const QRect text =
      fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000), TextFlags(), this->text());
  return std::max(IndicatorHeight(), text.height()) + 2;
}

QSize TVelRadioButton::sizeHint() const {
  // One line as wide as the caption; the layout narrows it and asks heightForWidth.
  const QRect text =
      fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), Qt::TextShowMnemonic, this->text());
  return {IndicatorWidth() + Spacing() + text.width() + 2,
          std::max(IndicatorHeight(), text.height()) + 2};
}

// The layout may narrow the button to about eight average characters of text.
QSize TVelRadioButton::minimumSizeHint() const {
  return {IndicatorWidth() + Spacing() + fontMetrics().averageCharWidth() * 8,
          IndicatorHeight() + 2};
}

void TVelRadioButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // Same geometry as heightForWidth measures: after indicator and gap, inset 1 px top and bottom.
  const QRect textRect(IndicatorWidth() + Spacing(), 1,
                       std::max(1, width() - IndicatorWidth() - Spacing()), height() - 2);
  const QRect bounds = fontMetrics().boundingRect(textRect, TextFlags(), text());
  // The indicator stands beside the first line.
  QStyleOptionButton indicator = option;
  const int lineHeight = fontMetrics().height();
  // Centred on the first line: a line of 15 px with an indicator of 13 puts it at y 1 + 1 = 2.
  indicator.rect =
      QRect(0, 1 + (lineHeight - IndicatorHeight()) / 2, IndicatorWidth(), IndicatorHeight());
  painter.drawPrimitive(QStyle::PE_IndicatorRadioButton, indicator);
  // The text is drawn by hand, so the disabled look comes from choosing the Disabled palette
  // group.
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(textRect, TextFlags(), text());
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The focus frame hugs the measured text, widened 1 px on each side, rather than the whole
    // button.
    focus.rect = bounds.adjusted(-1, 0, 1, 0);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void TVelRadioGroupItem::SetCaption(const QString& caption) {
  // Emits only on a real change.
  if (caption == caption_) return;
  caption_ = caption;
  emit CaptionChanged();
}

TVelRadioGroupProperties::TVelRadioGroupProperties(QObject* parent) : QObject(parent) {
  // Any change of the collection counts as a layout change, which the group turns into a rebuild.
  connect(&items_, &TVelCollection::Changed, this, &TVelRadioGroupProperties::LayoutChanged);
}

void TVelRadioGroupProperties::SetColumns(int columns) {
  // Values below 1 become 1, which keeps the row division in Rebuild from dividing by zero.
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
  // Rebuilt after caption and value are set, so the new button shows its caption.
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
    // The signal then carries the index read back from the buttons.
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
  // Read before clearing, because deleting the old buttons also removes them from the grid.
  const int checked = ItemIndex();
  buttons_.clear();
  TVelCollection* items = properties_.Items();
  const int columns = properties_.Columns();
  // Rounds up: 7 items in 3 columns give 3 rows. Item i goes to row i % rows and column i / rows,
  // so items 0-2 fill column 0, 3-5 column 1 and 6 column 2.
  const int rows = (items->Count() + columns - 1) / columns;
  for (int i = 0; i < items->Count(); ++i) {
    auto* item = static_cast<TVelRadioGroupItem*>(items->Item(i));
    auto owned = std::make_unique<TVelRadioButton>(item->Caption(), this);
    QRadioButton* button = owned.get();
    // With the button as context, the connection ends when a later rebuild deletes the button.
    connect(item, &TVelRadioGroupItem::CaptionChanged, button,
            [button, item] { button->setText(item->Caption()); });
    // Only the button turning on reports, so a switch between two buttons emits once.
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      if (on) emit ItemIndexChanged(ItemIndex());
    });
    grid_->addWidget(button, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
    buttons_.push_back(std::move(owned));
  }
  // An index that no longer exists leaves no button checked.
  if (checked >= 0 && checked < static_cast<int>(buttons_.size())) {
    buttons_[static_cast<size_t>(checked)]->setChecked(true);
  }
}
