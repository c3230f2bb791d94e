#include "ui/vel_radiogroup.h"

#include <QGridLayout>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace {

// A radio button whose caption wraps to the width it is given, as the designed items are
// sentences that do not fit on one line of the group.
class TWrappingRadioButton final : public QRadioButton {
 public:
  TWrappingRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }

  int heightForWidth(int width) const override {
    const QRect bounds = fontMetrics().boundingRect(
        QRect(0, 0, std::max(1, width - TextOffset()), 1 << 20), kTextFlags, text());
    return std::max(bounds.height(), IndicatorHeight()) + 2;
  }

  QSize minimumSizeHint() const override {
    int widest = 0;
    for (const QString& word : text().split(u' ', Qt::SkipEmptyParts))
      widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    return {TextOffset() + widest, heightForWidth(TextOffset() + widest)};
  }

  QSize sizeHint() const override {
    const int width =
        std::min(QRadioButton::sizeHint().width(), TextOffset() + kPreferredTextWidth);
    return {width, heightForWidth(width)};
  }

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    // The indicator sits beside the first line, not in the middle of a tall caption.
    QStyleOptionButton indicator = option;
    indicator.rect = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, this);
    const int firstLine = fontMetrics().height() + 2;
    indicator.rect.moveTop(std::max(0, (firstLine - indicator.rect.height()) / 2));
    painter.drawPrimitive(QStyle::PE_IndicatorRadioButton, indicator);
    const QRect textRect(TextOffset(), 1, width() - TextOffset(), height() - 1);
    painter.drawItemText(textRect, kTextFlags, palette(), isEnabled(), text(),
                         QPalette::WindowText);
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = fontMetrics().boundingRect(textRect, kTextFlags, text()).adjusted(-1, 0, 1, 1);
      painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
  }

 private:
  static constexpr int kTextFlags =
      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
  static constexpr int kPreferredTextWidth = 280;

  int IndicatorHeight() const {
    return style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, this);
  }
  int TextOffset() const {
    return style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this) +
           style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this);
  }
};

}  // namespace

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
    std::unique_ptr<QRadioButton> owned =
        std::make_unique<TWrappingRadioButton>(item->Caption(), this);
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
