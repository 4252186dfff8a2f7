/*
 * A flag beside the slider's own value decides whether the handle is painted. Hiding the handle
 * leaves value() as it was.
 */
#include "widgets/track_bar.h"

#include <QPainter>
#include <QStyleOptionSlider>

void TrackBar::show_no_position() {
    if (!shows_position_) return;
    shows_position_ = false;
    update();
}

void TrackBar::show_position() {
    if (shows_position_) return;
    shows_position_ = true;
    update();
}

void TrackBar::sliderChange(SliderChange change) {
    // QSlider reports this only when the value really differs, so setting the value it already
    // holds leaves the handle hidden; show_position() serves that case.
    if (change == SliderValueChange) shows_position_ = true;
    QSlider::sliderChange(change);
}

void TrackBar::paintEvent(QPaintEvent* event) {
    if (shows_position_) {
        QSlider::paintEvent(event);
        return;
    }
    // The groove and the tick marks without the handle.
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    option.activeSubControls = QStyle::SC_None;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
