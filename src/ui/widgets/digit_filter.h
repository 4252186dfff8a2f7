#pragma once
#include <QObject>

// Numeric edit boxes take only the digits 0 to 9 and Backspace as typed
// characters; any other character is dropped. Editing keys (arrows, Delete)
// and pasted digits still work; a validator keeps pasted non-digits out.
class DigitFilter : public QObject {
public:
    using QObject::QObject;
    // Installs the filter and the digits-only validator on an edit.
    static void attach(class QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
