#pragma once
#include "shared/window_context.h"

class ReadingsController;
class TCalibrationPage;

// The handlers of the calibration page: the flag that allows calibration from
// the PC, and the two halves of the procedure that store the pulse counts
// measured at 0 ohm and 1000 ohm as the device's calibration codes.
class CalibrationController {
public:
    // readings: its percent box reads for this page's two percent boxes.
    CalibrationController(TCalibrationPage& page, WindowContext& ctx, ReadingsController& readings);

    void TabSheet3Show();
    void read_cal_enable();
    void SBizm_enableClick();
    void B_cal0_oldClick();
    void B_cal0_newClick();
    void SB_save_cal0Click();
    void B_cal100_oldClick();
    void B_cal100_newClick();
    void SB_save_cal100Click();

private:
    void connect_page(ReadingsController& readings);
    // One half: 0 for 0 %, 1 for 100 %.
    void read_calibration_code(int half);
    void measure_calibration_count(int half);
    void save_calibration_code(int half);
    void show_cal_display();

    TCalibrationPage& page_;
    WindowContext& ctx_;
};
