/*
 * The window of the trend: it stores what the queries bring and shows the latest span of it. A new
 * point goes into the history, renews the spoken description, then moves the time axis and
 * redraws, unless the trend is paused or hidden. The end of the axis and the span chosen in the
 * box decide which points are shown, and curves, marks, cursor and saved files all work from that
 * range. The cursor is held as a time and looked up again at each use.
 */
#include "trend/trend_view.h"

#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "formats/number_texts.h"
#include "trend/trend_bands.h"
#include "trend/trend_export.h"
#include "trend/trend_picture.h"

namespace {
constexpr int kDefaultSpanIndex = 1;  // 10 minutes
constexpr std::array kAllSeries = {TrendSeries::percent, TrendSeries::value, TrendSeries::step};

QString clock_text(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}
}  // namespace

TrendView::TrendView(std::size_t capacity, QWidget* parent)
    : QWidget(parent), history_(capacity), clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    setObjectName(QStringLiteral("TrendView"));
    setWindowTitle(QStringLiteral("тренд"));

    CBspan = new QComboBox(this);
    CBspan->setObjectName(QStringLiteral("CBspan"));
    for (int minutes : kSpanMinutes) CBspan->addItem(QStringLiteral("%1 мин").arg(minutes));
    CBspan->setCurrentIndex(kDefaultSpanIndex);
    CBspan->setAccessibleName(QStringLiteral("интервал времени"));
    CBspan->setAccessibleDescription(QStringLiteral("тренд: сколько минут показано"));
    Bpause = new QPushButton(QStringLiteral("пауза"), this);
    Bpause->setObjectName(QStringLiteral("Bpause"));
    Bpause->setCheckable(true);
    Bpause->setAccessibleDescription(QStringLiteral("тренд: ось времени стоит, данные продолжают поступать"));
    Bsave = new QPushButton(QStringLiteral("сохранить"), this);
    Bsave->setObjectName(QStringLiteral("Bsave"));
    Bsave->setAccessibleDescription(QStringLiteral("тренд: рисунок PNG и показанные точки CSV"));
    Ecursor = new QLineEdit(this);
    Ecursor->setObjectName(QStringLiteral("Ecursor"));
    Ecursor->setReadOnly(true);
    Ecursor->setAccessibleName(QStringLiteral("курсор"));
    Ecursor->setAccessibleDescription(QStringLiteral("тренд: время, значения и прибор в точке курсора"));
    Lstatus = new QLabel(this);
    Lstatus->setObjectName(QStringLiteral("Lstatus"));
    Lstatus->setAccessibleName(QStringLiteral("сообщение тренда"));

    plots = new TrendBands(this);
    plots->setObjectName(QStringLiteral("TrendPlots"));
    plots->setFocusPolicy(Qt::StrongFocus);
    plots->setAccessibleName(QStringLiteral("тренд"));
    plots->installEventFilter(this);
    // Mouse events of a chart view arrive at its viewport, so each viewport is filtered as well;
    // the keys come to the plots widget, which takes the focus.
    for (TrendSeries series : kAllSeries) plots->view(series)->viewport()->installEventFilter(this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(CBspan);
    controls->addWidget(Bpause);
    controls->addWidget(Bsave);
    controls->addWidget(Ecursor, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(plots, 1);
    layout->addWidget(Lstatus);
    resize(760, 560);

    // Connected after the first index is set and the plots exist, because the handler uses them at
    // once.
    connect(CBspan, &QComboBox::currentIndexChanged, this, [this] {
        describe_latest();
        redraw();
    });
    connect(Bpause, &QPushButton::toggled, this, &TrendView::pause_toggled);
    connect(Bsave, &QPushButton::clicked, this, &TrendView::save_clicked);
    shown_end_ms_ = clock_();
    describe_latest();
}

// --- Data --------------------------------------------------------------------

void TrendView::add_sample(const TrendSample& sample) {
    history_.add_sample(clock_(), sample);
    point_added();
}

void TrendView::add_failure() {
    history_.add_failure(clock_());
    point_added();
}

// The time axis moves on in steps of a thirtieth of the span, not at every
// point: its labels stay put while one reads them, and between steps only the
// curves are painted again.
void TrendView::follow_newest() {
    // The length of the span does not depend on where it ends: 10 minutes give 600000 / 30 = 20000
    // ms. Short spans still move by a whole second at least.
    const int64_t step = std::max<int64_t>(1000, (shown_end_ms_ - shown_start_ms()) / 30);
    // The history must hold a point here; the callers check for it or have just added one.
    const int64_t newest = history_.newest().time_ms;
    // The axis moves forward only, and stays while the newest point still fits.
    if (newest <= shown_end_ms_) return;
    // Rounds up to the next multiple of the step, past the point even when it lies on one: with a
    // step of 20000, a point at 1005000 gives 51 * 20000 = 1020000.
    shown_end_ms_ = (newest / step + 1) * step;
}

void TrendView::set_clock(std::function<int64_t()> clock) {
    clock_ = std::move(clock);
    if (history_.empty()) shown_end_ms_ = clock_();  // the time axis starts at the new clock's present
}

void TrendView::point_added() {
    // Comes before the checks below, so that the description names the newest values even while
    // the trend is paused or hidden.
    describe_latest();
    if (Bpause->isChecked()) return;  // the axis holds; the history fills
    follow_newest();
    if (!isVisible()) {
        redraw_due_ = true;  // drawn when shown: a hidden trend costs only its history
        return;
    }
    redraw();
}

int64_t TrendView::shown_start_ms() const {
    // A combo box without a selection reports -1; the clamp keeps the index inside the table.
    const int index = std::clamp(CBspan->currentIndex(), 0, int(kSpanMinutes.size()) - 1);
    return shown_end_ms_ - int64_t(kSpanMinutes[std::size_t(index)]) * 60 * 1000;
}

std::pair<std::size_t, std::size_t> TrendView::shown_points() const {
    // The second index is one past the last point shown. The added millisecond takes in a point
    // that lies exactly on the end of the axis.
    return {history_.first_at_or_after(shown_start_ms()), history_.first_at_or_after(shown_end_ms_ + 1)};
}

// The runs of the last redraw; points that came since, during a pause for instance, are not in
// them.
std::vector<PlotRun> TrendView::drawn_runs(TrendSeries series) const { return drawn_[std::size_t(series)]; }

std::vector<double> TrendView::failure_marks() const { return plots->failure_marks(); }
std::vector<double> TrendView::section_marks() const { return plots->section_marks(); }
AxisScale TrendView::shown_scale(TrendSeries series) const { return plots->shown_scale(series); }

void TrendView::set_device_name(uint8_t address, const QString& name) {
    device_names_[address] = name.trimmed();
    // The readout may be showing this very device, so it is written anew with the name.
    show_cursor();
}

// --- Drawing -----------------------------------------------------------------

void TrendView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A paused axis keeps its place through hiding and showing; only the drawing that was put off
    // is made up for.
    if (!Bpause->isChecked() && !history_.empty()) follow_newest();
    redraw();
}

void TrendView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redraw_due_ = true;
    // Once the layout has settled and the plot area has its new width.
    QTimer::singleShot(0, this, [this] {
        // A drag of the window's edge queues many of these. The first to draw clears the flag and
        // the others find nothing to do; if the window is hidden by then, showing it draws anyway.
        if (redraw_due_ && isVisible()) redraw();
    });
}

void TrendView::redraw() {
    redraw_due_ = false;
    // Start, range and width are read once and used for all three curves, so that the bands agree
    // with each other and with the axis. The cursor comes last, since a moved span may have left
    // it behind.
    const int64_t start = shown_start_ms();
    plots->set_time_span(start, shown_end_ms_, CBspan->currentIndex() == 2);
    const auto [from, to] = shown_points();
    const int columns = plots->plot_width();
    for (TrendSeries series : kAllSeries) {
        drawn_[std::size_t(series)] = decimate(history_, from, to, series, start, shown_end_ms_, columns);
        plots->draw(series, drawn_[std::size_t(series)]);
    }
    draw_marks(from, to);
    show_cursor();
}

void TrendView::draw_marks(std::size_t from, std::size_t to) {
    std::vector<double> failures, sections;
    for (std::size_t i = from; i < to; ++i) {
        const TrendPoint& p = history_.at(i);
        if (p.kind == TrendPoint::Kind::failure) failures.push_back(double(p.time_ms));
        if (p.kind == TrendPoint::Kind::section) sections.push_back(double(p.time_ms));
    }
    plots->set_marks(failures, sections);
}

// --- Cursor ------------------------------------------------------------------

void TrendView::place_cursor(int64_t time_ms) {
    const auto [from, to] = shown_points();
    const std::size_t nearest = history_.nearest_with_values(time_ms, from, to);
    // Without values in the span the cursor stays as it was.
    if (nearest >= history_.size()) return;
    // The time is kept and not the index, because indexes shift as soon as the full ring drops its
    // oldest point.
    cursor_ms_ = history_.at(nearest).time_ms;
    show_cursor();
}

// To the next or the previous point with values among those shown.
void TrendView::move_cursor(int direction) {
    const auto [from, to] = shown_points();
    // With no cursor yet, a step to the right starts at the earliest values shown and a step to
    // the left at the latest.
    if (!cursor_ms_) {
        place_cursor(direction > 0 ? shown_start_ms() : shown_end_ms_);
        return;
    }
    if (direction > 0) {
        // The added 1 passes over every point at the cursor's own time, so points sharing a time
        // cannot hold it in place. A cursor left of the span enters at its first values.
        for (std::size_t i = std::max(from, history_.first_at_or_after(*cursor_ms_ + 1)); i < to; ++i)
            if (history_.at(i).has_values()) {
                cursor_ms_ = history_.at(i).time_ms;
                break;
            }
    } else {
        // Starts at the first point at the cursor's time and looks at the one before, i - 1;
        // stopping at i > from keeps the unsigned index from going below zero.
        for (std::size_t i = std::min(to, history_.first_at_or_after(*cursor_ms_)); i > from; --i)
            if (history_.at(i - 1).has_values()) {
                cursor_ms_ = history_.at(i - 1).time_ms;
                break;
            }
    }
    show_cursor();
}

void TrendView::show_cursor() {
    const auto [from, to] = shown_points();
    const std::size_t at = cursor_ms_ ? history_.nearest_with_values(*cursor_ms_, from, to) : history_.size();
    // An unset cursor gives size(), so the first test protects the dereference in the second. When
    // the cursor's point is outside the span, the nearest one has another time: line and readout
    // are cleared, but the time is kept and shows again once a longer span takes it in.
    if (at >= history_.size() || history_.at(at).time_ms != *cursor_ms_) {
        plots->set_cursor(std::nullopt);
        Ecursor->clear();
        return;
    }
    plots->set_cursor(double(*cursor_ms_));
    Ecursor->setText(trend_cursor_text(*cursor_ms_, history_.at(at).sample, device_names_, labels_));
}

bool TrendView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press places the cursor with whichever button, a move only while the left one is held.
        if (event->type() == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) return false;
        if (const auto time = plots->time_at(qobject_cast<QWidget*>(watched), mouse->position().toPoint())) {
            // Takes the focus so that the arrow keys go on from the clicked point.
            plots->setFocus();
            place_cursor(int64_t(std::llround(*time)));
            return true;
        }
    }
    if (watched == plots && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Left: move_cursor(-1); return true;
            case Qt::Key_Right: move_cursor(+1); return true;
            case Qt::Key_Home: place_cursor(shown_start_ms()); return true;
            case Qt::Key_End: place_cursor(shown_end_ms_); return true;
            default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Pause, saving, description ---------------------------------------------

void TrendView::pause_toggled(bool paused) {
    // Pausing needs no work, as new points then leave the axis alone; on release the axis catches
    // up with the points stored meanwhile.
    if (paused || history_.empty()) return;
    follow_newest();
    redraw();
}

void TrendView::save_clicked() {
    // A chooser that has been set takes the place of the file dialog. An empty path means
    // cancelled, and the status line keeps its text.
    const QString path = choose_path_ ? choose_path_()
                                      : QFileDialog::getSaveFileName(this, QStringLiteral("сохранить"),
                                                                     QStringLiteral("тренд.png"),
                                                                     QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    const QString error = save(path);
    Lstatus->setText(error.isEmpty() ? trend_saved_text(path, csv_path_beside(path)) : error);
}

QImage TrendView::picture() {
    // The plots are grabbed from the widget as it stands, so a redraw that was put off has to
    // happen first.
    if (redraw_due_) redraw();
    const auto [from, to] = shown_points();
    const QStringList header =
        trend_picture_header(shown_start_ms(), shown_end_ms_, trend_devices_shown(history_, from, to, device_names_, labels_));
    return trend_picture(plots->grab(), header, TrendBands::legend());
}

QString TrendView::save(const QString& png_path) {
    const QImage image = picture();
    // The same range as the picture's list of devices was taken from, so the CSV covers the span
    // in its header.
    const auto [from, to] = shown_points();
    return save_trend(image, png_path, history_, from, to);
}

void TrendView::describe_latest() {
    const int minutes = kSpanMinutes[std::size_t(std::clamp(CBspan->currentIndex(), 0, 2))];
    QString text = QStringLiteral("тренд: измерение в % (izmproc), значение в ТЕ (izmznach) и ступень за %1 мин")
                       .arg(minutes);
    // The last values are named even when the newest query failed; the failure is then added after
    // them.
    if (const TrendPoint* last = history_.last_with_values())
        text += QStringLiteral("; последние значения в %1: %2 %, %3 ТЕ, ступень %4")
                    .arg(clock_text(last->time_ms), measured_text(last->sample.izmproc).trimmed(),
                         measured_text(last->sample.izmznach).trimmed(), trend_step_text(last->sample.step_value()));
    if (!history_.empty() && !history_.newest().has_values()) text += QStringLiteral("; последний запрос не удался");
    plots->setAccessibleDescription(text);
}
