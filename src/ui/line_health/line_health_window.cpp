/*
 * Shows health counters for one device and for the whole line as rows of labels, plus a histogram
 * for the device. refresh() asks a callback for the current device, looks up its counters and
 * rewrites the texts; a timer repeats this only between the show and hide events. The row order
 * ties kFigures, the label vectors and the texts in show_counts() together, so a change to one
 * must be made in all.
 */
#include "line_health/line_health_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "formats/health_texts.h"
#include "line_health/reply_histogram.h"

namespace {
constexpr int kRefreshMs = 1000;

// The figures shown for the device and for the line, in this order.
const std::array<QString, 11> kFigures = {
    QStringLiteral("запросов"),        QStringLiteral("ответов"),       QStringLiteral("ответов, %"),
    QStringLiteral("нет ответа"),      QStringLiteral("ошибок CRC"),    QStringLiteral("исключений"),
    QStringLiteral("прочих сбоев"),    QStringLiteral("время ответа, мс: мин."),
    QStringLiteral("медиана"),         QStringLiteral("95%"),           QStringLiteral("макс."),
};
// The labels of kFigures take indexes 0 to 10, so this extra row is 11.
constexpr size_t kLastValidRow = kFigures.size();
const QString kLastValid = QStringLiteral("последний ответ, с назад");

// A value label: its text is what a screen reader reads as the name; the
// caption beside it goes to the description.
QLabel* value_label(QFormLayout* form, const QString& caption, QWidget* parent) {
    auto* value = new QLabel(parent);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Lets Tab reach the label, so its text can be read and selected without a mouse. Set after
    // the interaction flags, because setting those changes the focus policy too.
    value->setFocusPolicy(Qt::StrongFocus);
    value->setAccessibleDescription(caption);
    form->addRow(caption, value);
    return value;
}

// Appends to values, which must come in empty: show_counts() addresses the labels by index from 0.
QGroupBox* figures_box(const QString& title, std::vector<QLabel*>& values, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* form = new QFormLayout(box);
    for (const QString& caption : kFigures) values.push_back(value_label(form, caption, box));
    values.push_back(value_label(form, kLastValid, box));
    return box;
}
}  // namespace

// health is kept by reference and must outlive the window. Both callbacks must be ready to call
// already, since the constructor ends with a refresh.
LineHealthWindow::LineHealthWindow(QWidget* parent, const LineHealth& health, std::function<Current()> current,
                                   std::function<int64_t()> now_us)
    : QWidget(parent, Qt::Window), health_(health), current_(std::move(current)), now_us_(std::move(now_us)) {
    setObjectName(QStringLiteral("Fsvyaz"));
    setWindowTitle(QStringLiteral("связь"));
    GBdevice = figures_box(QStringLiteral("прибор"), device_values, this);
    GBdevice->setObjectName(QStringLiteral("GBdevice"));
    QGroupBox* line = figures_box(QStringLiteral("линия"), line_values, this);
    line->setObjectName(QStringLiteral("GBline"));
    // The cast relies on figures_box() having given the box a QFormLayout. This label stays out of
    // line_values, so refresh() sets it separately.
    Lunclaimed = value_label(static_cast<QFormLayout*>(line->layout()), QStringLiteral("байт вне ответов"), line);
    Lunclaimed->setObjectName(QStringLiteral("Lunclaimed"));

    histogram = new ReplyHistogram(this);
    histogram->setObjectName(QStringLiteral("histogram"));
    auto* histogram_caption = new QLabel(QStringLiteral("время ответа прибора"), this);

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(GBdevice);
    boxes->addWidget(line);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(histogram_caption);
    layout->addWidget(histogram, 1);

    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &LineHealthWindow::refresh);
    refresh();
}

// counts and times must be both null or both set, as only counts is tested. Null stands for a
// device with no record and blanks the rows, which keeps it distinct from a device whose counters
// are zero.
void LineHealthWindow::show_counts(const std::vector<QLabel*>& values, const ExchangeCounts* counts,
                                   const ReplyTimes* times) const {
    if (!counts) {
        for (QLabel* v : values) v->clear();
        return;
    }
    const ExchangeCounts& c = *counts;
    const ReplyTimeFigures f = times->figures();
    // Same order as kFigures. Too many entries fail to compile, but a missing one would silently
    // leave the last row empty.
    const std::array<QString, kFigures.size()> texts = {
        QString::number(c.requests),    QString::number(c.valid),      valid_percent_text(c),
        QString::number(c.no_reply),    QString::number(c.crc),        QString::number(c.exceptions),
        other_failures_text(c),         reply_ms_text(f.min_us, f.count), reply_ms_text(f.median_us, f.count),
        reply_ms_text(f.p95_us, f.count), reply_ms_text(f.max_us, f.count),
    };
    for (size_t i = 0; i < texts.size(); ++i) values[i]->setText(texts[i]);
    // Microseconds to seconds: a reply at 2500000 with the clock at 5000000 shows 2.5. Both must
    // come from the same clock. The row is empty before the first valid reply.
    values[kLastValidRow]->setText(
        c.last_valid_us ? QLocale::system().toString(static_cast<double>(now_us_() - *c.last_valid_us) / 1e6, 'f', 1)
                        : QString());
}

void LineHealthWindow::refresh() {
    // Read once, so the title and the figures below belong to the same device even if the
    // selection changes later.
    const Current now = current_();
    GBdevice->setTitle(QStringLiteral("прибор %1, %2 бит/с").arg(int{now.address}).arg(now.baud));
    const DeviceHealth* d = health_.device(now.address, now.baud);
    show_counts(device_values, d ? &d->counts : nullptr, d ? &d->times : nullptr);
    show_counts(line_values, &health_.line().counts, &health_.line().times);
    Lunclaimed->setText(QString::number(health_.line().unclaimed_bytes));
    // Empty times clear the bars; otherwise those of the previous device would remain under the
    // new title.
    if (d)
        histogram->show_times(d->times);
    else
        histogram->show_times(ReplyTimes{});
}

void LineHealthWindow::showEvent(QShowEvent* event) {
    // The texts may be old after a time hidden, and the timer's first tick comes a full interval
    // later.
    refresh();
    timer_->start();
    QWidget::showEvent(event);
}

void LineHealthWindow::hideEvent(QHideEvent* event) {
    // No work is done while hidden; showEvent() starts the timer again.
    timer_->stop();
    QWidget::hideEvent(event);
}
