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
