#pragma once
#include <QColor>
#include <QWidget>
#include <array>

inline const QColor kDisplayGreen{0, 200, 0};
inline const QColor kDisplayRed{Qt::red};

class ClickFilter;
class QLineEdit;

// Sets a box's text where it differs: a poll that finds the same value
// repaints nothing.
void show_text(QLineEdit* box, const QString& text);

class Picture;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;
class TrackBar;

// The readings page ("показания", TabSheet1): the device's front panel
// (display, LEDs, keys, switches), its measurements and settings, the
// brightness and indication-mode controls, and the polling controls. It
// holds no state of its own; the main window's handlers fill it.
class TReadingsPage : public QWidget {
    Q_OBJECT
public:
    explicit TReadingsPage(QWidget* parent = nullptr);

    // Display group
    QGroupBox* GB_CI = nullptr;
    QLineEdit* E_CI4 = nullptr;
    QLineEdit* E_CI3 = nullptr;
    QLineEdit* E_CI2 = nullptr;
    QLineEdit* E_CI1 = nullptr;
    QLabel* ST_v_ind = nullptr;
    Picture* Image_svd_P_off = nullptr;
    Picture* Image_svd_P_on = nullptr;
    Picture* Image_svd_P_mig = nullptr;
    Picture* Image_svd_K1_off = nullptr;
    Picture* Image_svd_K1_on = nullptr;
    Picture* Image_svd_K2_off = nullptr;
    Picture* Image_svd_K2_on = nullptr;
    Picture* Image_svd_I_off = nullptr;
    Picture* Image_svd_I_on = nullptr;
    Picture* Image_svd_I_mig = nullptr;
    QLabel* StaticText2 = nullptr;
    // The colour of the display's digits.
    void set_display_colour(const QColor& colour);
    // The display positions from left to right.
    std::array<QLineEdit*, 4> display_positions() const { return {E_CI4, E_CI3, E_CI2, E_CI1}; }

    // Keys and switches
    QPushButton* STkluchK1K2 = nullptr;
    Picture* Image_K1_off = nullptr;
    Picture* Image_K1_on = nullptr;
    QLabel* LkluchK1 = nullptr;
    Picture* Image_K2_off = nullptr;
    Picture* Image_K2_on = nullptr;
    QLabel* LkluchK2 = nullptr;
    QPushButton* STdinputs = nullptr;
    Picture* Image_swPR = nullptr;
    Picture* Image_swPR_on = nullptr;
    Picture* Image_swST = nullptr;
    Picture* Image_swST_on = nullptr;
    Picture* Image_swBL = nullptr;
    Picture* Image_swBL_on = nullptr;
    Picture* Image_swZ = nullptr;
    Picture* Image_swZ_on = nullptr;
    QLabel* ST_allsw = nullptr;
    Picture* Image_swRS485 = nullptr;
    QLabel* StaticText1 = nullptr;

    // Measurements and settings
    QLineEdit* LEizmproc = nullptr;
    QLineEdit* LEizmznach = nullptr;
    QLineEdit* LEstep = nullptr;
    QLineEdit* LEizm_imp = nullptr;
    QLineEdit* LEres = nullptr;
    QLineEdit* LEkol_step = nullptr;
    QLineEdit* LEpor_step = nullptr;
    // Service fields, filled by the double clicks and never shown.
    QLineEdit* LE_proc = nullptr;
    QLineEdit* LE_procw = nullptr;
    QLineEdit* LE_te = nullptr;
    QLineEdit* LE_tew = nullptr;

    // Settings the page writes
    RadioGroup* RGv_ind = nullptr;
    TrackBar* TrackBar_light = nullptr;
    QLabel* Llight = nullptr;
    QLabel* Llight_max = nullptr;
    QLabel* Llight_min = nullptr;

    // Polling
    RadioGroup* RGtyp_opros = nullptr;
    QPushButton* Bzapros = nullptr;

    // Clicks on the boxes that have no click of their own.
    ClickFilter* GB_CI_clicks = nullptr;
    ClickFilter* LEres_clicks = nullptr;
    ClickFilter* LEkol_step_clicks = nullptr;
    ClickFilter* LEpor_step_clicks = nullptr;
    ClickFilter* LEstep_clicks = nullptr;
    ClickFilter* LEizmproc_clicks = nullptr;
    ClickFilter* LEizmznach_clicks = nullptr;
    ClickFilter* LEizm_imp_clicks = nullptr;

private:
    QWidget* build_display_group();
    QLayout* build_keys_and_switches();
    QLayout* build_values();
    QLayout* build_settings_and_polling();
};
