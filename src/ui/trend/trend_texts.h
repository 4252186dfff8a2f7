#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

#include "settings/device_labels.h"
#include "trend/trend_history.h"

// The names the devices gave when their name was read, by address.
using TrendDeviceNames = std::map<uint8_t, QString>;

// A step as plotted: one decimal, or why there is none.
QString trend_step_text(double step);

// "«насос 3», адрес 5, 115200 бит/с, ТОРЕМ": the user's name for the device
// and the name it gave, each only when there is one.
QString trend_device_text(uint8_t address, uint32_t baud, const TrendDeviceNames& names,
                          const DeviceLabels* labels = nullptr);

// The cursor's readout: the time, the three values and the device.
QString trend_cursor_text(int64_t time_ms, const TrendSample& sample, const TrendDeviceNames& names,
                          const DeviceLabels* labels = nullptr);

// The span shown, with its date: "16.12.2026 04:30:00 – 04:40:00", both
// dates when it crosses midnight.
QString trend_span_text(int64_t start_ms, int64_t end_ms);

// The devices among the points [from, to) in their order, one text each.
QStringList trend_devices_shown(const TrendHistory& history, std::size_t from, std::size_t to,
                                const TrendDeviceNames& names, const DeviceLabels* labels = nullptr);

// The top lines of the saved picture: the span with its date and the devices.
QStringList trend_picture_header(int64_t start_ms, int64_t end_ms, const QStringList& devices);

// What the status line says after saving: both files.
QString trend_saved_text(const QString& png_path, const QString& csv_path);
