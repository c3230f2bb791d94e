/*
 * Keeps at most one translation of Qt's own texts installed, holding it in a function-local static
 * that loading and unloading share.
 */
#include "ui/vel_qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

bool LoadQtTranslations(const std::string& locale) {
  // The old translator is removed first, so a failed load leaves Qt with no translation.
  UnloadQtTranslations();
  auto translator = std::make_unique<QTranslator>();
  // "de_DE" finds qtbase_de_DE or qtbase_de.
  if (!translator->load(QLocale(QString::fromStdString(locale)), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  // The slot keeps the translator alive while Qt uses it.
  QCoreApplication::installTranslator(translator.get());
  Installed() = std::move(translator);
  return true;
}

void UnloadQtTranslations() {
  if (!Installed()) return;
  // Removal comes before reset, so Qt never holds a freed translator.
  QCoreApplication::removeTranslator(Installed().get());
  Installed().reset();
}
