#pragma once
#include <cstdint>
#include <functional>

#include "shared/window_context.h"

class QLineEdit;
class TParametersPage;

// The handlers of the parameters page: reading R, N, U and the interface
// parameters, writing R and the device address, and the pauses of a speed.
class ParametersController {
public:
    // readings_res: the readings page's box that a written R shows in too;
    // address_written: the window shows the device address now in use.
    ParametersController(TParametersPage& page, WindowContext& ctx, QLineEdit* readings_res,
                         std::function<void()> address_written);

    void TabSheet2Show();
    void B_read_resClick();
    void B_read_kolstepClick();
    void B_read_porstepClick();
    void Bread_scorClick();
    void Bread_parityClick();
    void Bread_stopbitClick();
    void Bread_sysnumClick();
    void SB_izmresClick();
    void SBint_write_sysnumClick();
    void CBust_resChange(int index);
    void Eust_kol_stepChange();
    void Eust_por_stepChange();
    void UpDown_kolstepChangingEx(int new_position);
    void UpDown_porstepChangingEx(int new_position);
    void CBint_scorChange(int index);
    void Eint_sysnumChange();
    void UpDown_int_adrChanging();
    void UpDown_int_adrChangingEx(int new_position);

private:
    // A number typed into the edit is kept when it lies within low..high; text
    // that is no number is told in a message box.
    void keep_typed_number(const QLineEdit* edit, unsigned low, unsigned high, uint8_t& kept);
    void connect_page();
    void show_pauses(unsigned code);
    void read_parameter(uint16_t start, const std::function<void()>& show_value);

    TParametersPage& page_;
    WindowContext& ctx_;
    QLineEdit* readings_res_;
    std::function<void()> address_written_;
};
