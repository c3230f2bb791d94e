// A drop-down list of items with a description, a value and an image from the control's image
// list (the language chooser). Designed texts: Properties.Items[n].Description.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>
#include <QVariant>
#include <vector>

#include "ui/vel_collection.h"

class TVelImageComboBoxItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Description READ Description WRITE SetDescription)
  Q_PROPERTY(QString Value READ Value WRITE SetValue)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)

 public:
  QString Description() const { return description_; }
  void SetDescription(const QString& description);
  QString Value() const { return value_; }
  void SetValue(const QString& value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);

 signals:
  void Changed();

 private:
  QString description_;
  QString value_;
  int imageIndex_ = -1;
};

class TVelImageComboBoxProperties : public QObject {
  Q_OBJECT
  Q_PROPERTY(TVelCollection* Items READ Items CONSTANT)

 public:
  explicit TVelImageComboBoxProperties(QObject* parent = nullptr) : QObject(parent) {}
  TVelCollection* Items() { return &items_; }
  const TVelCollection* Items() const { return &items_; }

 private:
  TVelCollection items_;
};

class TVelImageComboBox : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(TVelImageComboBoxProperties* Properties READ Properties CONSTANT)

 public:
  explicit TVelImageComboBox(QWidget* parent = nullptr);

  TVelImageComboBoxProperties* Properties() { return &properties_; }
  TVelImageComboBoxItem* AddItem(const QString& description, const QString& value,
                                 int imageIndex = -1);
  // Removes every item (and keeps the images).
  void ClearItems();
  // The image list; an item shows the image at its ImageIndex, none when out of range.
  void SetImages(std::vector<QIcon> images);
  void ClearImages() { SetImages({}); }
  int AddImage(const QIcon& image);

  // The value of the selected item, empty when none is selected.
  QString Value() const;
  // Selects the first item with that value, or none.
  void SetValue(const QString& value);

 signals:
  // The user chose an item (changes made by code are not reported).
  void ValueChosen(const QString& value);

 private:
  void Rebuild();

  TVelImageComboBoxProperties properties_;
  std::vector<QIcon> images_;
};
