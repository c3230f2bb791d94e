// The base class of every window of the program.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QString>

class TVelForm : public QDialog {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

 public:
  explicit TVelForm(QWidget* owner = nullptr);

  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& caption) { setWindowTitle(caption); }

  // The whole frame in the middle of the work area of the monitor the window is on, size
  // unchanged. A frame the window manager adds only once the window is shown is taken into
  // account when it arrives.
  void CenterOnWorkArea();
  // True once the designed texts went through the language's translation.
  bool Translated() const { return translated_; }

 protected:
  // A derived form calls this at the end of its constructor, once its design (children, names,
  // designed texts) exists and before its own start-up code: the form is translated with the
  // global language when there is one. A form that forgot it is translated when first shown.
  void DesignLoaded();

  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool translated_ = false;
  // Set by CenterOnWorkArea until the frame it centred is known: the margins it centred with.
  bool centring_ = false;
  QMargins centredMargins_;
};
