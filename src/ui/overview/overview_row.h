#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "protocol/device_state.h"

// One device of the line overview as its last reads left it.
struct OverviewRow {
    uint8_t address = 0;
    uint8_t speed_code = 0;
    // Read once per device; empty until the device has answered them.
    QString name;
    QString version;
    bool name_read = false;
    bool version_read = false;
    bool settings_read = false;  // R, N and U, which the step between two steps needs
    // The row's own copy of what the device's reads decoded: the measured
    // values, R, N, U, and the keys when they are read.
    TDeviceState values;
    bool measured = false;  // a measurement block has been decoded
    bool keys_read = false;
    QDateTime last_answer;  // of the last valid measurement block
    unsigned failures = 0;  // failed measurement block reads
    QString failure_text;   // result of the last failed read, with the bytes received
    bool silent = false;    // the last measurement block read failed
};
