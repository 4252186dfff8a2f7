#include "desktop/qt_russian.h"

#include <QCoreApplication>
#include <QLibraryInfo>

QtRussian::QtRussian() {
    loaded_ = translator_.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded_) QCoreApplication::installTranslator(&translator_);
    // What Qt's dialogs show by the default locale (dates, sizes) follows.
    QLocale::setDefault(window_locale());
}

QLocale window_locale() { return QLocale(QLocale::Russian, QLocale::Russia); }
