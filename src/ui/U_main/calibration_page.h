#pragma once
#include <QWidget>

// The calibration page ("калибровка", TabSheet3). Its controls come with the
// calibration procedure.
class TCalibrationPage : public QWidget {
    Q_OBJECT
public:
    explicit TCalibrationPage(QWidget* parent = nullptr);
};
