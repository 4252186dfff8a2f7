/*
 * Range checks and single-register writes for the device's settings. The writes do not call the
 * checks, so a caller has to test a value first.
 */
#include "session/setting_writes.h"

#include "link/link_settings.h"
#include "protocol/modbus_master.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "session/device_exchange.h"

// Takes unsigned so that a value can be tested before it is narrowed: 261 fails here, but as
// uint8_t it would be 5 and pass.
bool res_in_range(unsigned res) { return res >= setting_range::res_min && res <= setting_range::res_max; }
bool light_in_range(unsigned light) { return light <= setting_range::light_max; }
bool v_ind_in_range(unsigned v_ind) { return v_ind >= setting_range::v_ind_min && v_ind <= setting_range::v_ind_max; }

uint8_t write_res(DeviceExchange& ex, uint8_t address, uint8_t res) {
    const uint8_t code = ex.write(address, reg::res, {res});
    if (code == rc::ok) ex.master().device().res = res;
    return code;
}

uint8_t write_light(DeviceExchange& ex, uint8_t address, uint8_t light) {
    return ex.write(address, reg::light, {light});
}

uint8_t write_v_ind(DeviceExchange& ex, uint8_t address, uint8_t v_ind) {
    return ex.write(address, reg::v_ind, {v_ind});
}

uint8_t write_address(DeviceExchange& ex, uint8_t address, uint8_t new_address) {
    const uint8_t code = ex.write(address, reg::address, {new_address});
    // Updated only after a confirmed write; on failure the device state keeps the address it had.
    if (code == rc::ok) ex.master().device().reported_sysnum = new_address;
    return code;
}

uint8_t write_cal_enable(DeviceExchange& ex, uint8_t address, uint8_t enable) {
    return ex.write(address, reg::cal_enable, {enable});
}
