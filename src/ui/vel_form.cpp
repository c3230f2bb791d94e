#include "ui/vel_form.h"

#include <QApplication>
#include <QEvent>
#include <QWindowStateChangeEvent>

#include "localisation/vel_lang.h"
#include "ui/vel_formtranslate.h"
#include "ui/vel_vclutils.h"

TVelForm::TVelForm(QWidget* owner) : QDialog(owner) {
  // Every form uses the application's icon font, also when its owner has another one.
  setFont(QApplication::font());
}

void TVelForm::CenterOnWorkArea() {
  ::CenterOnWorkArea(*this);
  centring_ = true;
  centredMargins_ = FrameMargins(*this);
}

void TVelForm::DesignLoaded() {
  if (translated_) return;
  translated_ = true;
  if (TVelLang* lang = VelLang()) TranslateQtForm(*lang, *this);
}

void TVelForm::showEvent(QShowEvent* event) {
  DesignLoaded();
  QDialog::showEvent(event);
}

bool TVelForm::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::Hide) {
    centring_ = false;
  } else if (centring_ &&
             (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
              event->type() == QEvent::WindowActivate || event->type() == QEvent::Paint) &&
             FrameMargins(*this) != centredMargins_) {
    // The window manager framed the window after it was placed (X11 tells the frame only
    // then, and the window need not move for it): centre the frame as it really is, once.
    centring_ = false;
    ::CenterOnWorkArea(*this);
  }
  return handled;
}

void TVelForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // A window restored from the task bar comes back wholly on its monitor.
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
      MakeFullyVisible(*this);
    }
  }
  QDialog::changeEvent(event);
}
