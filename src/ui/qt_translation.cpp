/*
 * Loads Qt's own qtbase translation for Chinese (China) from Qt's translations folder and installs
 * it into the application.
 */
#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tomeferry::ui {

bool installChineseQtTranslation(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // The translator is freed at once when loading fails; once installed, the app, its parent,
    // keeps it.
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace tomeferry::ui
