// A framed group of radio buttons built from a collection of items; the designed texts are
// Caption (the frame) and Properties.Items[n].Caption (the buttons).
#pragma once

#include <QGroupBox>
#include <QRadioButton>
#include <QString>
#include <memory>
#include <vector>

#include "ui/vel_collection.h"

class QGridLayout;

// A radio button whose caption wraps at word boundaries within the button's width, as the long
// items of a designed radio group need.
class TVelRadioButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit TVelRadioButton(const QString& text, QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  // Indicator size and the gap before the caption.
  int IndicatorWidth() const;
  int IndicatorHeight() const;
  int Spacing() const;
  int TextFlags() const { return Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::AlignLeft; }
};

class TVelRadioGroupItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Value READ Value WRITE SetValue)

 public:
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  QString Value() const { return value_; }
  void SetValue(const QString& value) { value_ = value; }

 signals:
  void CaptionChanged();

 private:
  QString caption_;
  QString value_;
};

class TVelRadioGroupProperties : public QObject {
  Q_OBJECT
  Q_PROPERTY(TVelCollection* Items READ Items CONSTANT)
  Q_PROPERTY(int Columns READ Columns WRITE SetColumns)

 public:
  explicit TVelRadioGroupProperties(QObject* parent = nullptr);
  TVelCollection* Items() { return &items_; }
  int Columns() const { return columns_; }
  void SetColumns(int columns);

 signals:
  void LayoutChanged();

 private:
  TVelCollection items_;
  int columns_ = 1;
};

class TVelRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ title WRITE setTitle)
  Q_PROPERTY(TVelRadioGroupProperties* Properties READ Properties CONSTANT)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex NOTIFY ItemIndexChanged)

 public:
  explicit TVelRadioGroup(QWidget* parent = nullptr);

  TVelRadioGroupProperties* Properties() { return &properties_; }
  TVelRadioGroupItem* AddItem(const QString& caption, const QString& value = {});
  // -1 when no button is checked.
  int ItemIndex() const;
  void SetItemIndex(int index);
  QRadioButton* Button(int index) const;

 signals:
  void ItemIndexChanged(int index);

 private:
  void Rebuild();

  TVelRadioGroupProperties properties_;
  QGridLayout* grid_;
  std::vector<std::unique_ptr<QRadioButton>> buttons_;  // also Qt children of the group
};
