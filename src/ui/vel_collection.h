// A published collection: an ordered list of owned item objects whose properties the language
// files address as Items[n].
#pragma once

#include <QObject>
#include <memory>
#include <vector>

class TVelCollection : public QObject {
  Q_OBJECT

 public:
  explicit TVelCollection(QObject* parent = nullptr) : QObject(parent) {}

  int Count() const { return static_cast<int>(items_.size()); }
  QObject* Item(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
  }
  template <class T>
  T* Add() {
    auto item = std::make_unique<T>();
    T* raw = item.get();
    items_.push_back(std::move(item));
    emit Changed();
    return raw;
  }
  void Clear();

 signals:
  // Items were added or removed.
  void Changed();

 private:
  std::vector<std::unique_ptr<QObject>> items_;
};
