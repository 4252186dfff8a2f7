#pragma once
#include <QObject>

class QTimer;
class QWidget;

// Turns a widget that has no click of its own (a group box, a read-only
// edit) into one that reports clicks and double clicks. Where a double click
// has a meaning of its own, a click is reported only once the double-click
// time has passed without a second one, so a double click runs the double
// click's reads alone. The keyboard reaches both: Enter or Space is a click,
// Ctrl+Enter a double click.
class ClickFilter : public QObject {
    Q_OBJECT
public:
    enum class DoubleClick { ignored, distinct };
    ClickFilter(QWidget* target, DoubleClick double_click);

signals:
    void clicked();
    void double_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* single_ = nullptr;  // a click waiting to see whether a second one follows
    bool after_double_ = false;
};
