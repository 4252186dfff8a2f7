#pragma once
#include <QLocale>
#include <QTranslator>

// Qt's own texts (standard buttons, file dialogs, context menus) and the
// dates the windows show in Russian, as every other text of the program,
// whatever the system's language. Qt's translations stay installed while
// this lives; the program's numbers keep the system's decimal separator.
class QtRussian {
public:
    QtRussian();
    QtRussian(const QtRussian&) = delete;
    QtRussian& operator=(const QtRussian&) = delete;

    // False where Qt's translations are not installed: Qt's texts then stay English.
    bool translations_loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};

// The locale of the dates and times the windows show.
QLocale window_locale();
