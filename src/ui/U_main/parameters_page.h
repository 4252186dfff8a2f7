#pragma once
#include <QWidget>
#include <cstdint>

// The parameters page ("параметры", TabSheet2). Its controls come with the
// reading and writing of the device's settings; the values to write start
// at their creation values.
class TParametersPage : public QWidget {
    Q_OBJECT
public:
    explicit TParametersPage(QWidget* parent = nullptr);

    // Values to write to the device's interface.
    uint8_t int_sysnum = 1;
    uint8_t int_scor = 2;
    uint8_t int_parity = 0;
    uint8_t int_stopbit = 1;
    // New R, N and U.
    uint8_t ust_res = 5;
    uint8_t ust_kol_step = 2;
    uint8_t ust_por_step = 2;
};
