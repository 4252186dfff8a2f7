#pragma once
#include <QWidget>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class UpDown;

// The parameters page ("параметры", TabSheet2): R, N and U of the device and
// its interface parameters, each row a current value, a read button, a new
// value and a write button; below them the pauses of a speed. The values to
// write start at their creation values and survive leaving the page.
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

    // R, N, U
    QLineEdit* Ecur_res = nullptr;
    QPushButton* B_read_res = nullptr;
    QComboBox* CBust_res = nullptr;
    QPushButton* SB_izmres = nullptr;
    QLineEdit* Ecur_kolstep = nullptr;
    QPushButton* B_read_kolstep = nullptr;
    QLineEdit* Eust_kol_step = nullptr;
    UpDown* UpDown_kolstep = nullptr;
    QPushButton* SB_izmkolstep = nullptr;
    QLineEdit* Ecur_porstep = nullptr;
    QPushButton* B_read_porstep = nullptr;
    QLineEdit* Eust_por_step = nullptr;
    UpDown* UpDown_porstep = nullptr;
    QPushButton* SB_izmporstep = nullptr;
    // "параметры интерфейса"
    QLineEdit* Eint_cur_scor = nullptr;
    QPushButton* Bread_scor = nullptr;
    QComboBox* CBint_scor = nullptr;
    QPushButton* SBint_write_scor = nullptr;
    QLineEdit* Eint_cur_parity = nullptr;
    QPushButton* Bread_parity = nullptr;
    QComboBox* CBint_parity = nullptr;
    QPushButton* SBint_write_parity = nullptr;
    QLineEdit* Eint_cur_stopbit = nullptr;
    QPushButton* Bread_stopbit = nullptr;
    QComboBox* CBint_stopbit = nullptr;
    QPushButton* SBint_write_stopbit = nullptr;
    QLineEdit* Eint_cur_sysnum = nullptr;
    QPushButton* Bread_sysnum = nullptr;
    QLineEdit* Eint_sysnum = nullptr;
    UpDown* UpDown_int_adr = nullptr;
    QPushButton* SBint_write_sysnum = nullptr;
    // Pauses of a speed, ms
    QLineEdit* Enastr_tout_bytes = nullptr;
    QLineEdit* Enastr_tout_before = nullptr;
    QLineEdit* Enastr_tout_after = nullptr;
};
