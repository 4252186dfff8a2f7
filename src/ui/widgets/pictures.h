#pragma once
#include <QColor>
#include <QWidget>

class QTimer;

// The small pictures of the readings page, drawn rather than loaded: LEDs
// (off, on, blinking), output keys (open, closed), switches (off, on) and the
// RS485 socket. Each Image_* control is one picture; the page shows exactly
// one picture of each group, as the device's front panel would.
class Picture : public QWidget {
    Q_OBJECT
public:
    enum class Kind { LedOff, LedOn, LedBlink, KeyOpen, KeyClosed, SwitchOff, SwitchOn, Socket };

    // accessible: what the picture says to a screen reader ("K1 включен").
    Picture(Kind kind, QColor colour, const QString& object_name, const QString& accessible, QWidget* parent);

    Kind kind() const { return kind_; }
    QSize sizeHint() const override;

    static constexpr int kBlinkHalfPeriodMs = 400;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paint_led(class QPainter& p, bool lit) const;
    void paint_key(class QPainter& p, bool closed) const;
    void paint_switch(class QPainter& p, bool on) const;
    void paint_socket(class QPainter& p) const;

    Kind kind_;
    QColor colour_;
    bool lit_ = true;
    QTimer* blink_ = nullptr;  // only a blinking LED has one, and it runs only while shown
};

// Shows `on` and hides `off`, or the reverse.
void show_one_of(QWidget* on, QWidget* off, bool state);
