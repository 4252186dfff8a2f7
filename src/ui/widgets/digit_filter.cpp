#include "widgets/digit_filter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

void DigitFilter::attach(QLineEdit* edit) {
    edit->installEventFilter(new DigitFilter(edit));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

bool DigitFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys that type no character (arrows, Delete, Tab, Backspace, shortcuts
    // with Ctrl) pass; a QLineEdit inserts no control characters anyway.
    if (text.isEmpty() || key->modifiers().testFlag(Qt::ControlModifier)) return false;
    const QChar c = text.at(0);
    if (!c.isPrint()) return false;
    return !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}
