#pragma once
#include <QWidget>
#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One half of the calibration procedure (0 % or 100 %): read the stored code,
// let the user set the reference, measure, write the measured count.
struct CalibrationHalf {
    QPushButton* read_old = nullptr;      // step 1 or 5
    QLineEdit* old_code = nullptr;        // decimal
    QLineEdit* old_high = nullptr;        // high 16 bits, hex
    QLineEdit* old_low = nullptr;         // low 16 bits, hex
    QLabel* set_reference = nullptr;      // step 2 or 6, the user's
    QPushButton* measure = nullptr;       // step 3 or 7
    QLineEdit* new_count = nullptr;       // pulses, decimal
    QLineEdit* new_high = nullptr;
    QLineEdit* new_low = nullptr;
    QPushButton* save = nullptr;          // step 4 or 8
    // The pulse count this half's own measuring step decoded last: what its
    // write stores, whatever other reads have decoded since.
    uint32_t measured = 0;
};

// The calibration page ("калибровка", TabSheet3): the flag that allows
// calibration from the PC and the eight numbered steps.
class TCalibrationPage : public QWidget {
    Q_OBJECT
public:
    explicit TCalibrationPage(QWidget* parent = nullptr);

    QLabel* L_cal_title = nullptr;
    QPushButton* STcal_enable = nullptr;  // "Калибровка от ПК:", a click reads the flag
    QComboBox* CBenable_calibr = nullptr;
    QPushButton* SBizm_enable = nullptr;

    QPushButton* B_cal0_old = nullptr;
    QLineEdit* Ecal0L = nullptr;
    QLineEdit* Ecal0_2b_h = nullptr;
    QLineEdit* Ecal0_2b_l = nullptr;
    QLabel* L_cal0_1 = nullptr;
    QPushButton* B_cal0_new = nullptr;
    QLineEdit* Ecal0_new = nullptr;
    QLineEdit* Ecal0new_2b_h = nullptr;
    QLineEdit* Ecal0new_2b_l = nullptr;
    QPushButton* SB_save_cal0 = nullptr;
    QLabel* L_cal0_2 = nullptr;

    QPushButton* B_cal100_old = nullptr;
    QLineEdit* Ecal100L = nullptr;
    QLineEdit* Ecal100_2b_h = nullptr;
    QLineEdit* Ecal100_2b_l = nullptr;
    QLabel* L_cal100_1 = nullptr;
    QPushButton* B_cal100_new = nullptr;
    QLineEdit* Ecal100_new = nullptr;
    QLineEdit* Ecal100new_2b_h = nullptr;
    QLineEdit* Ecal100new_2b_l = nullptr;
    QPushButton* SB_save_cal100 = nullptr;
    QLabel* L_cal100_2 = nullptr;

    QLineEdit* LEcal_proc = nullptr;  // measured value, %
    QLineEdit* LEcal_te = nullptr;    // measured value, ohm
    // The device's display, left to right.
    QLineEdit* Ecal_CI4 = nullptr;
    QLineEdit* Ecal_CI3 = nullptr;
    QLineEdit* Ecal_CI2 = nullptr;
    QLineEdit* Ecal_CI1 = nullptr;
    QLabel* ST_otvet = nullptr;

    // 0: the 0 % half (steps 1-4), 1: the 100 % half (steps 5-8).
    std::array<CalibrationHalf, 2> halves;
};
