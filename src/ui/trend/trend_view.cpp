#include "trend/trend_view.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "texts/number_texts.h"
#include "trend/trend_export.h"

namespace {
constexpr int kDefaultSpanIndex = 1;  // 10 minutes
const std::array<QColor, 3> kSeriesColours = {QColor(0x1f, 0x5f, 0xbf), QColor(0x2a, 0x8a, 0x2a), QColor(0xb0, 0x60, 0x00)};
const std::array<QString, 3> kAxisTitles = {QStringLiteral("%"), QStringLiteral("ТЕ"), QStringLiteral("ступень")};

QString clock_text(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}

QString step_number_text(double step) {
    return std::isnan(step) ? kStepUnknownText : general_number_text(std::round(step * 10) / 10);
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
    Ecursor->setAccessibleDescription(QStringLiteral("тренд: время и значения в точке курсора"));
    Lstatus = new QLabel(this);
    Lstatus->setObjectName(QStringLiteral("Lstatus"));
    Lstatus->setAccessibleName(QStringLiteral("сообщение тренда"));

    build_chart();

    auto* controls = new QHBoxLayout;
    controls->addWidget(CBspan);
    controls->addWidget(Bpause);
    controls->addWidget(Bsave);
    controls->addWidget(Ecursor, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(chart_view, 1);
    layout->addWidget(Lstatus);
    resize(760, 420);

    connect(CBspan, &QComboBox::currentIndexChanged, this, [this] {
        describe_latest();
        redraw();
    });
    connect(Bpause, &QPushButton::toggled, this, &TrendView::pause_toggled);
    connect(Bsave, &QPushButton::clicked, this, &TrendView::save_clicked);
    shown_end_ms_ = clock_();
    describe_latest();
}

void TrendView::build_chart() {
    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->setAnimationOptions(QChart::NoAnimation);
    time_axis_ = new QDateTimeAxis;
    time_axis_->setTitleText(QStringLiteral("время"));
    chart_->addAxis(time_axis_, Qt::AlignBottom);
    for (std::size_t i = 0; i < value_axes_.size(); ++i) {
        auto* axis = new QValueAxis;
        axis->setTitleText(kAxisTitles[i]);
        axis->setTitleBrush(kSeriesColours[i]);
        axis->setLabelsColor(kSeriesColours[i]);
        axis->setLinePenColor(kSeriesColours[i]);
        axis->setLabelFormat(QStringLiteral("%.4g"));
        axis->setGridLineVisible(i == 0);
        chart_->addAxis(axis, i == 0 ? Qt::AlignLeft : Qt::AlignRight);
        value_axes_[i] = axis;
    }
    // Marks and the cursor stand on a hidden axis from 0 (the time axis) to 1.
    mark_axis_ = new QValueAxis;
    mark_axis_->setRange(0, 1);
    mark_axis_->setVisible(false);
    chart_->addAxis(mark_axis_, Qt::AlignLeft);
    const auto marks = [this](QColor colour, QScatterSeries::MarkerShape shape) {
        auto* s = new QScatterSeries;
        s->setColor(colour);
        s->setBorderColor(colour);
        s->setMarkerShape(shape);
        s->setMarkerSize(9);
        chart_->addSeries(s);
        s->attachAxis(time_axis_);
        s->attachAxis(mark_axis_);
        return s;
    };
    failure_series_ = marks(QColor(0xd0, 0x20, 0x20), QScatterSeries::MarkerShapeRectangle);
    section_series_ = marks(QColor(0x60, 0x20, 0xa0), QScatterSeries::MarkerShapeTriangle);
    cursor_series_ = new QLineSeries;
    cursor_series_->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    chart_->addSeries(cursor_series_);
    cursor_series_->attachAxis(time_axis_);
    cursor_series_->attachAxis(mark_axis_);

    chart_view = new QChartView(chart_, this);
    chart_view->setObjectName(QStringLiteral("TrendChart"));
    chart_view->setRenderHint(QPainter::Antialiasing, false);
    chart_view->setFocusPolicy(Qt::StrongFocus);
    chart_view->setMinimumSize(320, 200);
    chart_view->setAccessibleName(QStringLiteral("тренд"));
    chart_view->installEventFilter(this);
    chart_view->viewport()->installEventFilter(this);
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
    const int64_t step = std::max<int64_t>(1000, (shown_end_ms_ - shown_start_ms()) / 30);
    const int64_t newest = history_.newest().time_ms;
    if (newest <= shown_end_ms_) return;
    shown_end_ms_ = (newest / step + 1) * step;
}

void TrendView::set_clock(std::function<int64_t()> clock) {
    clock_ = std::move(clock);
    if (history_.empty()) shown_end_ms_ = clock_();  // the time axis starts at the new clock's present
}

void TrendView::point_added() {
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
    const int index = std::clamp(CBspan->currentIndex(), 0, int(kSpanMinutes.size()) - 1);
    return shown_end_ms_ - int64_t(kSpanMinutes[std::size_t(index)]) * 60 * 1000;
}

std::pair<std::size_t, std::size_t> TrendView::shown_points() const {
    return {history_.first_at_or_after(shown_start_ms()), history_.first_at_or_after(shown_end_ms_ + 1)};
}

std::vector<PlotRun> TrendView::drawn_runs(TrendSeries series) const { return drawn_[std::size_t(series)]; }

namespace {
std::vector<double> mark_times(const QScatterSeries* series) {
    std::vector<double> times;
    for (const QPointF& p : series->points()) times.push_back(p.x());
    return times;
}
}  // namespace

std::vector<double> TrendView::failure_marks() const { return mark_times(failure_series_); }
std::vector<double> TrendView::section_marks() const { return mark_times(section_series_); }

// --- Drawing -----------------------------------------------------------------

void TrendView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!Bpause->isChecked() && !history_.empty()) follow_newest();
    redraw();
}

void TrendView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redraw_due_ = true;
    // Once the layout has settled and the plot area has its new width.
    QTimer::singleShot(0, this, [this] {
        if (redraw_due_ && isVisible()) redraw();
    });
}

void TrendView::redraw() {
    redraw_due_ = false;
    const int64_t start = shown_start_ms();
    time_axis_->setFormat(CBspan->currentIndex() == 2 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
    time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(shown_end_ms_));
    const auto [from, to] = shown_points();
    const int columns = std::max(1, int(chart_->plotArea().width()));
    for (TrendSeries s : {TrendSeries::percent, TrendSeries::value, TrendSeries::step}) draw_series(s, from, to, columns);
    draw_marks(from, to);
    show_cursor();
}

void TrendView::draw_series(TrendSeries series, std::size_t from, std::size_t to, int columns) {
    const auto i = std::size_t(series);
    drawn_[i] = decimate(history_, from, to, series, shown_start_ms(), shown_end_ms_, columns);
    std::vector<QLineSeries*>& pool = curves_[i];
    while (pool.size() < drawn_[i].size()) {
        auto* curve = new QLineSeries;
        curve->setPen(QPen(kSeriesColours[i], 1.5));
        curve->setMarkerSize(4);
        chart_->addSeries(curve);
        curve->attachAxis(time_axis_);
        curve->attachAxis(value_axes_[i]);
        pool.push_back(curve);
    }
    for (std::size_t r = 0; r < pool.size(); ++r) {
        QLineSeries* curve = pool[r];
        if (r >= drawn_[i].size()) {
            if (curve->count() > 0) curve->clear();
            curve->setVisible(false);
            continue;
        }
        QList<QPointF> points;
        points.reserve(qsizetype(drawn_[i][r].size()));
        for (const PlotPoint& p : drawn_[i][r]) points.append(QPointF(p.time_ms, p.value));
        curve->replace(points);
        curve->setPointsVisible(points.size() == 1);  // a lone point between gaps still shows
        curve->setVisible(true);
    }
    scale_axis(i, drawn_[i]);
}

void TrendView::scale_axis(std::size_t index, const std::vector<PlotRun>& runs) {
    double low = INFINITY, high = -INFINITY;
    for (const PlotRun& run : runs)
        for (const PlotPoint& p : run) {
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
    // Scaled again only when the values' range changes: a new range lays the
    // whole chart out again.
    const std::pair<double, double> range{low, high};
    if (scaled_for_[index] == range) return;
    scaled_for_[index] = range;
    QValueAxis* axis = value_axes_[index];
    if (!std::isfinite(low)) {
        axis->setRange(0, 1);
        return;
    }
    const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
    axis->setRange(low - margin, high + margin);
    axis->applyNiceNumbers();
}

void TrendView::draw_marks(std::size_t from, std::size_t to) {
    QList<QPointF> failures, sections;
    for (std::size_t i = from; i < to; ++i) {
        const TrendPoint& p = history_.at(i);
        if (p.kind == TrendPoint::Kind::failure) failures.append(QPointF(double(p.time_ms), 0.02));
        if (p.kind == TrendPoint::Kind::section) sections.append(QPointF(double(p.time_ms), 0.02));
    }
    // Marks change seldom; replacing a series repaints it.
    if (failure_series_->points() != failures) failure_series_->replace(failures);
    if (section_series_->points() != sections) section_series_->replace(sections);
}

// --- Cursor ------------------------------------------------------------------

void TrendView::place_cursor(int64_t time_ms) {
    const auto [from, to] = shown_points();
    const std::size_t nearest = history_.nearest_with_values(time_ms, from, to);
    if (nearest >= history_.size()) return;
    cursor_ms_ = history_.at(nearest).time_ms;
    show_cursor();
}

// To the next or the previous point with values among those shown.
void TrendView::move_cursor(int direction) {
    const auto [from, to] = shown_points();
    if (!cursor_ms_) {
        place_cursor(direction > 0 ? shown_start_ms() : shown_end_ms_);
        return;
    }
    if (direction > 0) {
        for (std::size_t i = std::max(from, history_.first_at_or_after(*cursor_ms_ + 1)); i < to; ++i)
            if (history_.at(i).has_values()) {
                cursor_ms_ = history_.at(i).time_ms;
                break;
            }
    } else {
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
    if (at >= history_.size() || history_.at(at).time_ms != *cursor_ms_) {
        cursor_series_->clear();
        Ecursor->clear();
        return;
    }
    const TrendSample& s = history_.at(at).sample;
    const double x = double(*cursor_ms_);
    cursor_series_->replace(QList<QPointF>{{x, 0}, {x, 1}});
    Ecursor->setText(QStringLiteral("%1   %2 %   %3 ТЕ   ступень %4")
                         .arg(clock_text(*cursor_ms_), measured_text(s.izmproc).trimmed(),
                              measured_text(s.izmznach).trimmed(), step_number_text(s.step_value())));
}

bool TrendView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chart_view->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) return false;
        const QPointF value = chart_->mapToValue(chart_view->mapToScene(mouse->position().toPoint()), cursor_series_);
        chart_view->setFocus();
        place_cursor(int64_t(std::llround(value.x())));
        return true;
    }
    if (watched == chart_view && event->type() == QEvent::KeyPress) {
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
    if (paused || history_.empty()) return;
    follow_newest();
    redraw();
}

void TrendView::save_clicked() {
    const QString path = choose_path_ ? choose_path_()
                                      : QFileDialog::getSaveFileName(this, QStringLiteral("сохранить"),
                                                                     QStringLiteral("тренд.png"),
                                                                     QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    const QString error = save(path);
    Lstatus->setText(error.isEmpty() ? QStringLiteral("сохранено: %1").arg(path) : error);
}

QString TrendView::save(const QString& png_path) {
    if (redraw_due_) redraw();
    const auto [from, to] = shown_points();
    return save_trend(chart_view->grab(), png_path, history_, from, to);
}

void TrendView::describe_latest() {
    const int minutes = kSpanMinutes[std::size_t(std::clamp(CBspan->currentIndex(), 0, 2))];
    QString text = QStringLiteral("тренд: измерение в % (izmproc), значение в ТЕ (izmznach) и ступень за %1 мин")
                       .arg(minutes);
    if (const TrendPoint* last = history_.last_with_values())
        text += QStringLiteral("; последние значения в %1: %2 %, %3 ТЕ, ступень %4")
                    .arg(clock_text(last->time_ms), measured_text(last->sample.izmproc).trimmed(),
                         measured_text(last->sample.izmznach).trimmed(), step_number_text(last->sample.step_value()));
    if (!history_.empty() && !history_.newest().has_values()) text += QStringLiteral("; последний запрос не удался");
    chart_view->setAccessibleDescription(text);
}
