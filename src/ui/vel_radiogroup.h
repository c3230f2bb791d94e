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
