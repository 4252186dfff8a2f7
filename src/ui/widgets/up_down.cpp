/*
 * Arrow buttons and the edit's Up and Down keys all go through step(), which works from the edit's
 * text and falls back on position_, the last position taken. Construction starts position_ at the
 * minimum but leaves the edit's text alone.
 */
#include "widgets/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

UpDown::UpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), buddy_(buddy), minimum_(minimum), maximum_(maximum), position_(minimum) {
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    up_->setAutoRepeat(true);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    down_->setAutoRepeat(true);
    for (QToolButton* b : {up_, down_}) {
        b->setFixedSize(18, 12);
        b->setFocusPolicy(Qt::NoFocus);  // the edit keeps the focus; its Up/Down keys step
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    buddy_->installEventFilter(this);
}

void UpDown::set_position(int position) {
    // A position out of range is ignored rather than clamped, so neither position_ nor the text
    // changes.
    if (position < minimum_ || position > maximum_) return;
    position_ = position;
    buddy_->setText(QString::number(position_));
}

void UpDown::step(int delta) {
    bool is_number = false;
    const int shown = buddy_->text().toInt(&is_number);
    // With a range of 5 to 20 and position_ at 7, a step up from "12" gives 13, while from "99" or
    // an empty edit it gives 8.
    const int from = is_number && shown >= minimum_ && shown <= maximum_ ? shown : position_;
    const int next = from + delta;
    // The callback returns nothing, so it cannot veto the step. At a maximum of 20 a step up still
    // reports 21, and the edit then stays as it is.
    if (on_changing) on_changing(next);
    if (next >= minimum_ && next <= maximum_) set_position(next);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    // While this control is disabled the keys go on to the edit unused.
    if (watched == buddy_ && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
