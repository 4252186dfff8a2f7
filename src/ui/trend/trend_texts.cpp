/*
 * Builds the texts the trend shows and saves, from points of the history and the names known for
 * their addresses. The device text is the common part: the cursor's readout contains it, and the
 * list of devices tells one device from another by it.
 */
#include "trend/trend_texts.h"

#include <QDateTime>
#include <cmath>

#include "formats/number_texts.h"

QString trend_step_text(double step) {
    // Rounds to a tenth: 2.46 becomes 24.6, then 25, then 2.5. NaN is tested first, as it is no
    // number to round.
    return std::isnan(step) ? kStepUnknownText : general_number_text(std::round(step * 10) / 10);
}

QString trend_device_text(uint8_t address, uint32_t baud, const TrendDeviceNames& names,
                          const DeviceLabels* labels) {
    QString text = QStringLiteral("адрес %1, %2 бит/с").arg(address).arg(baud);
    // The label is UTF-8 and passed on with its length, since a string_view need not end in a
    // zero. Without labels the view is empty, which counts as no label.
    if (const std::string_view label = labels ? labels->label(address) : std::string_view(); !label.empty())
        text = QStringLiteral("«") + QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())) +
               QStringLiteral("», ") + text;
    if (const auto name = names.find(address); name != names.end() && !name->second.isEmpty())
        text += QStringLiteral(", ") + name->second;
    return text;
}

QString trend_cursor_text(int64_t time_ms, const TrendSample& sample, const TrendDeviceNames& names,
                          const DeviceLabels* labels) {
    // The texts go in with a single arg() call, so that a percent sign and digits inside a
    // device's name are not taken for a placeholder.
    return QStringLiteral("%1   %2 %   %3 ТЕ   ступень %4   (%5)")
        .arg(QDateTime::fromMSecsSinceEpoch(time_ms).toString(QStringLiteral("HH:mm:ss")),
             measured_text(sample.izmproc).trimmed(), measured_text(sample.izmznach).trimmed(),
             trend_step_text(sample.step_value()), trend_device_text(sample.address, sample.baud, names, labels));
}

QString trend_span_text(int64_t start_ms, int64_t end_ms) {
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(start_ms);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(end_ms);
    const QString date = QStringLiteral("dd.MM.yyyy");
    const QString time = QStringLiteral("HH:mm:ss");
    const QString end_text =
        start.date() == end.date() ? end.toString(time) : end.toString(date + QLatin1Char(' ') + time);
    return start.toString(date + QLatin1Char(' ') + time) + QStringLiteral(" – ") + end_text;
}

QStringList trend_devices_shown(const TrendHistory& history, std::size_t from, std::size_t to,
                                const TrendDeviceNames& names, const DeviceLabels* labels) {
    QStringList devices;
    for (std::size_t i = from; i < to && i < history.size(); ++i) {
        const TrendPoint& p = history.at(i);
        if (!p.has_values()) continue;
        const QString text = trend_device_text(p.sample.address, p.sample.baud, names, labels);
        // Comparing with the last entry keeps the list to the changes of device, however many
        // points there are.
        if (devices.isEmpty() || devices.back() != text) devices << text;
    }
    // Takes out devices that came back later: A, B, A becomes A, B in the order of first
    // appearance.
    devices.removeDuplicates();
    return devices;
}

QStringList trend_picture_header(int64_t start_ms, int64_t end_ms, const QStringList& devices) {
    QStringList lines{QStringLiteral("тренд измерения: ") + trend_span_text(start_ms, end_ms)};
    // No devices means that no point in the span has values, be it for failures or for lack of
    // queries.
    lines << (devices.isEmpty() ? QStringLiteral("прибор: нет ответов за это время")
                                : (devices.size() == 1 ? QStringLiteral("прибор: ") : QStringLiteral("приборы: ")) +
                                      devices.join(QStringLiteral("; ")));
    return lines;
}

QString trend_saved_text(const QString& png_path, const QString& csv_path) {
    // One call for both paths here too, so that a "%2" within the first stays as it is.
    return QStringLiteral("сохранено: %1 и %2").arg(png_path, csv_path);
}
