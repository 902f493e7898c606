/*
 * Swaps the application's Qt translator for one in the requested language, keeping the installed
 * one in a function-local static between calls.
 */
#include "shell/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace shell {

bool useQtTranslations(l10n::AppLanguage language) {
  static std::unique_ptr<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The previous translator is already removed here, so a failed load leaves none installed.
  if (!translator->load(QStringLiteral("qtbase_") + l10n::nameOf(language), folder)) return false;
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  return true;
}

}  // namespace shell
