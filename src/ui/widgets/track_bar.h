#pragma once
#include <QSlider>

// A track bar that can show no position: a value read from the device that
// lies outside its range is not shown at a wrong place. The handle comes
// back with the next position set, by the user or by the program.
class TrackBar : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;

    void show_no_position();
    // Shows the handle again where it stands, without a change of value.
    void show_position();
    bool shows_position() const { return shows_position_; }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool shows_position_ = true;
};
