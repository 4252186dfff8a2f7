/*
 * Paints a small indicator with QPainter, where the kind fixed at construction selects both the
 * size hint and the paint routine. Only the blinking LED changes by itself: its timer flips lit_
 * and asks for a repaint, and the show and hide events start and stop that timer. The other kinds
 * have no timer, so blink_ is null for them and has to be tested before use.
 */
#include "widgets/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

Picture::Picture(Kind kind, QColor colour, const QString& object_name, const QString& accessible, QWidget* parent)
    : QWidget(parent), kind_(kind), colour_(colour) {
    setObjectName(object_name);
    setAccessibleName(accessible);
    // With a fixed policy a layout gives the picture exactly its sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (kind_ == Kind::LedBlink) {
        blink_ = new QTimer(this);
        blink_->setInterval(kBlinkHalfPeriodMs);
        connect(blink_, &QTimer::timeout, this, [this] {
            lit_ = !lit_;
            update();
        });
    }
}

QSize Picture::sizeHint() const {
    switch (kind_) {
        case Kind::KeyOpen:
        case Kind::KeyClosed: return {48, 28};
        case Kind::SwitchOff:
        case Kind::SwitchOn: return {26, 44};
        case Kind::Socket: return {40, 28};
        default: return {26, 26};
    }
}

void Picture::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (blink_) {
        // Each showing begins with the lit phase, so the LED is never first seen dark after having
        // been hidden in mid-blink.
        lit_ = true;
        blink_->start();
    }
}

void Picture::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (blink_) blink_->stop();
}

void Picture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind_) {
        case Kind::LedOff: paint_led(p, false); break;
        case Kind::LedOn: paint_led(p, true); break;
        case Kind::LedBlink: paint_led(p, lit_); break;
        case Kind::KeyOpen: paint_key(p, false); break;
        case Kind::KeyClosed: paint_key(p, true); break;
        case Kind::SwitchOff: paint_switch(p, false); break;
        case Kind::SwitchOn: paint_switch(p, true); break;
        case Kind::Socket: paint_socket(p); break;
    }
}

void Picture::paint_led(QPainter& p, bool lit) const {
    // The inset of 3 leaves room for the blinking LED's ring, drawn half a pixel from the edge; a
    // 26 x 26 widget gets a disc of 20 x 20.
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(Qt::darkGray, 1.5));
    if (lit) {
        // The focal point lies up and left of the centre, so the light spot looks like a
        // reflection. For the 20 pixel disc the radius is 10 and the shift about 3.3 each way.
        QRadialGradient glow(r.center(), r.width() / 2, r.center() - QPointF(r.width() / 6, r.height() / 6));
        glow.setColorAt(0, colour_.lighter(170));
        glow.setColorAt(1, colour_);
        p.setBrush(glow);
    } else {
        p.setBrush(colour_.darker(350));
    }
    p.drawEllipse(r);
    if (kind_ == Kind::LedBlink) {  // a dashed ring tells blinking from steady in a still picture
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour_, 1, Qt::DashLine));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// A contact: two terminals and a blade, closed (level, green) or open (raised, grey).
void Picture::paint_key(QPainter& p, bool closed) const {
    // At the hinted 48 x 28 the terminals lie at x = 8 and x = 40 on y = 18.2, and an open blade
    // ends at (36, 4).
    const qreal y = height() * 0.65;
    const QPointF left(8, y), right(width() - 8.0, y);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(0, y), left);
    p.drawLine(right, QPointF(width(), y));
    p.setBrush(Qt::black);
    p.drawEllipse(left, 2.5, 2.5);
    p.drawEllipse(right, 2.5, 2.5);
    p.setPen(QPen(closed ? QColor(0, 140, 0) : Qt::gray, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(left, closed ? right : QPointF(right.x() - 4, 4));
}

// A toggle lever: down (off) or up and lit (on).
void Picture::paint_switch(QPainter& p, bool on) const {
    const QRectF body = QRectF(rect()).adjusted(4, 2, -4, -2);
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(body, 3, 3);
    // The lever fills one half of the body less a margin of 2. At 26 x 44 the body spans y = 2 to
    // 42, so the lever is 18 high and covers 4 to 22 when on, 22 to 40 when off.
    const qreal h = body.height() / 2 - 2;
    const QRectF lever(body.left() + 3, on ? body.top() + 2 : body.center().y(), body.width() - 6, h);
    p.setBrush(on ? QColor(255, 200, 0) : QColor(200, 200, 200));
    p.drawRoundedRect(lever, 2, 2);
}

void Picture::paint_socket(QPainter& p) const {
    const QRectF r = QRectF(rect()).adjusted(2, 4, -2, -4);
    p.setPen(QPen(Qt::gray, 1.5));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(r);
    p.setBrush(Qt::gray);
    // Three contacts at the quarter points: at a width of 40 the box starts at 2 and is 36 wide,
    // which puts them at x = 11, 20 and 29.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(r.left() + r.width() * (i + 1) / 4, r.center().y()), 2.5, 2.5);
}

void show_one_of(QWidget* on, QWidget* off, bool state) {
    on->setVisible(state);
    off->setVisible(!state);
}
