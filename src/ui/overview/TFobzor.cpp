/*
 * Polls the devices on the line in rounds and shows them in a sortable table, using the main
 * window's line while it is open. The constructor saves the link settings and the device, holds
 * the main window's polling and starts the poller, whose signals refresh the table, add each round
 * to the CSV file and status text, or stop the polling when the port fails. Closing the window and
 * choosing a row both wait for the end of a device's turn and then go through hand_back, which
 * acts once and restores what was saved.
 */
#include "overview/TFobzor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "link/speed_table.h"
#include "overview/label_editor.h"
#include "overview/overview_model.h"

namespace {
constexpr int kCloseRetryMs = 20;  // a close during a device's turn waits for its end
}

// The base class reads hooks.main_window before hooks is moved from, since bases are initialised
// first. The settings and the device are copied here, before any polling can change them, for
// hand_back to put back.
TFobzor::TFobzor(OverviewLine line, OverviewHooks hooks)
    : QWidget(hooks.main_window, Qt::Window),
      line_(line),
      hooks_(std::move(hooks)),
      saved_settings_(line.core.settings),
      saved_device_(line.core.dev),
      poller_(line, this) {
    setObjectName(QStringLiteral("Fobzor"));
    setWindowTitle(QStringLiteral("обзор линии"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // Comes before the connections, because model_ is created in it, and before start_or_stop,
    // which uses the button and the period list.
    build();
    // The main window's polling is held before the poller starts, so the two do not take turns on
    // the line.
    if (hooks_.hold_polling) main_was_polling_ = hooks_.hold_polling();
    connect(&poller_, &LinePoller::row_changed, model_, &OverviewModel::row_changed);
    connect(&poller_, &LinePoller::round_finished, this, &TFobzor::round_finished);
    connect(&poller_, &LinePoller::port_failed, this, &TFobzor::port_failed);
    csv_.set_failure_report([this](const std::string& text) { csv_write_failed(QString::fromStdString(text)); });
    start_or_stop(true);
}

TFobzor::~TFobzor() = default;

void TFobzor::build() {
    auto* period_label = new QLabel(QStringLiteral("Период опроса, с"), this);
    CBperiod = new QComboBox(this);
    CBperiod->setObjectName(QStringLiteral("CBperiod"));
    for (int32_t seconds : period_table) CBperiod->addItem(QString::number(seconds));
    // An index outside the table falls back to 1, the second period. The list was filled in table
    // order, so its index can be used for period_table directly.
    const int index = line_.core.settings.period_index < period_table.size() ? line_.core.settings.period_index : 1;
    CBperiod->setCurrentIndex(index);
    CBperiod->setAccessibleName(period_label->text());
    period_label->setBuddy(CBperiod);
    // activated comes only from the user's choice, so setCurrentIndex above does not reach the
    // poller.
    connect(CBperiod, &QComboBox::activated, this, [this] { poller_.set_period_ms(period_ms()); });

    Bpusk = new QPushButton(QStringLiteral("стоп"), this);
    Bpusk->setObjectName(QStringLiteral("Bpusk"));
    Bpusk->setCheckable(true);
    Bpusk->setAccessibleDescription(QStringLiteral("запуск\\останов опроса линии"));
    // clicked carries the button's new checked state as the start argument. The setChecked in
    // start_or_stop does not emit clicked, so the call does not come back round.
    connect(Bpusk, &QPushButton::clicked, this, &TFobzor::start_or_stop);

    CHkeys = new QCheckBox(QStringLiteral("читать ключи K1/K2"), this);
    CHkeys->setObjectName(QStringLiteral("CHkeys"));
    CHkeys->setToolTip(QStringLiteral("ещё один запрос к каждому прибору в каждом круге"));
    connect(CHkeys, &QCheckBox::toggled, this, [this](bool on) { poller_.set_read_keys(on); });

    Bsave = new QPushButton(QStringLiteral("сохранить"), this);
    Bsave->setObjectName(QStringLiteral("Bsave"));
    Bsave->setAccessibleDescription(QStringLiteral("дописывать строки каждого круга в файл CSV"));
    connect(Bsave, &QPushButton::clicked, this, &TFobzor::save_clicked);

    Breset = new QPushButton(QStringLiteral("сбросить счётчики"), this);
    Breset->setObjectName(QStringLiteral("Breset"));
    Breset->setAccessibleDescription(QStringLiteral("обнулить счётчики связи всех приборов и линии"));
    connect(Breset, &QPushButton::clicked, this, &TFobzor::reset_counters);

    model_ = new OverviewModel(poller_.rows(), hooks_.labels, hooks_.save_label, this);
    model_->set_health(&line_.core.health);
    // Sorting happens in this proxy alone, so a row of the view is not a row of the poller;
    // source_row translates.
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    sorted_->setSortRole(OverviewModel::kSortRole);
    TVdevices = new QTableView(this);
    TVdevices->setObjectName(QStringLiteral("TVdevices"));
    TVdevices->setModel(sorted_);
    // Unsorted until the user clicks a column's header: the rows as the line has them.
    TVdevices->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's indicator, which is why the indicator is
    // cleared first.
    TVdevices->setSortingEnabled(true);
    TVdevices->setAccessibleName(QStringLiteral("приборы на линии"));
    TVdevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    TVdevices->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the name cell takes the edit; a double click elsewhere chooses the row.
    TVdevices->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    TVdevices->setItemDelegateForColumn(OverviewModel::label, new LabelEditor(TVdevices));
    TVdevices->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TVdevices->horizontalHeader()->setStretchLastSection(true);
    TVdevices->installEventFilter(this);
    connect(TVdevices, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (!(sorted_->flags(i) & Qt::ItemIsEditable)) choose_row(source_row(i));
    });
    // Gives Enter a row to act on from the start; an empty table is left without a current cell.
    if (sorted_->rowCount() > 0) TVdevices->setCurrentIndex(sorted_->index(0, OverviewModel::address));

    Lstatus = new QLabel(this);
    Lstatus->setObjectName(QStringLiteral("Lstatus"));
    Lstatus->setAccessibleDescription(QStringLiteral("состояние опроса"));
    Lstatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* controls = new QHBoxLayout;
    controls->addWidget(period_label);
    controls->addWidget(CBperiod);
    controls->addWidget(Bpusk);
    controls->addWidget(CHkeys);
    controls->addStretch(1);
    controls->addWidget(Breset);
    controls->addWidget(Bsave);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(TVdevices, 1);
    layout->addWidget(Lstatus);
    resize(1200, 320);
}

// The hook supplies the length of a second: a period of 5 with polling_second_ms at 1000 gives
// 5000. With no current item the index falls back to 1, as in build.
int TFobzor::period_ms() const {
    const int index = CBperiod->currentIndex() >= 0 ? CBperiod->currentIndex() : 1;
    return period_table[static_cast<std::size_t>(index)] * hooks_.polling_second_ms;
}

// Also called from the constructor and after a port failure, so it sets the button itself. The
// caption names what the next click will do: "стоп" while polling runs.
void TFobzor::start_or_stop(bool start) {
    Bpusk->setChecked(start);
    Bpusk->setText(start ? QStringLiteral("стоп") : QStringLiteral("пуск"));
    if (start)
        poller_.start(period_ms());
    else
        poller_.stop();
}

void TFobzor::round_finished() {
    // Done first, so that a failure reported during the write is already in csv_failure_ when the
    // status text is put together.
    append_round(csv_, poller_.rows());
    int answered = 0;
    // Counts the rows that are not silent: five rows with two silent ones read "ответили 3 из 5".
    for (const OverviewRow& row : poller_.rows()) answered += row.silent ? 0 : 1;
    QString text = QStringLiteral("круг %1: ответили %2 из %3")
                       .arg(poller_.rounds_done())
                       .arg(answered)
                       .arg(poller_.rows().size());
    // A failure takes precedence over the file's path, and stays in the text until another file is
    // chosen.
    if (!csv_failure_.isEmpty())
        text += QStringLiteral("; ") + csv_failure_;
    else if (csv_.is_open())
        text += QStringLiteral("; запись в ") + csv_.path();
    Lstatus->setText(text);
}

// Told once per file, in the main window's information list as a failed
// write of --csv is; the status line keeps it while the rounds go on.
void TFobzor::csv_write_failed(const QString& text) {
    csv_failure_ = text;
    Lstatus->setText(text);
    if (hooks_.info) hooks_.info(text);
}

void TFobzor::port_failed(const QString& text) {
    // Stops first, so the button offers a new start; the reason then stays in the status line.
    start_or_stop(false);
    Lstatus->setText(QStringLiteral("опрос остановлен: ") + text);
}

void TFobzor::save_clicked() {
    const QString path = choose_csv_path_ ? choose_csv_path_()
                                          : QFileDialog::getSaveFileName(this, QStringLiteral("сохранить"), QString(),
                                                                         QStringLiteral("CSV (*.csv)"));
    // A cancelled dialog returns before the close below, so a recording under way goes on.
    if (path.isEmpty()) return;
    csv_.close();  // the file before gets no more rows, even when the new one fails
    csv_failure_.clear();
    const QString error = csv_.open(path);
    Lstatus->setText(error.isEmpty() ? QStringLiteral("запись в ") + path
                                     : QStringLiteral("файл не открывается: ") + error);
}

void TFobzor::reset_counters() {
    // The counters belong to the core, so the line health window shows the reset too. The model
    // has to be told, as the reset goes past it.
    line_.core.health.reset();
    model_->health_changed();
}

// Gives -1 for an invalid index, such as the current one of an empty table; choose_row turns that
// away.
int TFobzor::source_row(const QModelIndex& index) const {
    return index.isValid() ? sorted_->mapToSource(index).row() : -1;
}

void TFobzor::choose_row(int row) {
    if (row < 0 || row >= static_cast<int>(poller_.rows().size()) || handed_back_) return;
    if (poller_.in_turn()) {
        // The row is the poller's own, so a new sorting during the wait does not change which
        // device is meant. All the checks above run again on each retry.
        QTimer::singleShot(kCloseRetryMs, this, [this, row] { choose_row(row); });
        return;
    }
    const OverviewRow& chosen = poller_.rows()[static_cast<std::size_t>(row)];
    // Address and speed are copied out before hand_back stops the poller and restores the
    // settings.
    const uint8_t address = chosen.address;
    const uint32_t baud = speed_array[chosen.speed_code];
    // The order matters: hand_back puts the old settings back, and make_current then writes the
    // chosen device over them. The port is not reopened here, since make_current opens it at the
    // new speed.
    hand_back(false);
    if (hooks_.make_current) hooks_.make_current(address, baud);
    // This leads to closeEvent, whose hand_back(true) returns at once because the line has been
    // handed back, so the chosen device stays current.
    close();
}

void TFobzor::hand_back(bool reopen_port) {
    if (handed_back_) return;
    handed_back_ = true;
    poller_.stop();
    csv_.close();
    line_.core.settings = saved_settings_;
    line_.core.dev = saved_device_;
    if (reopen_port) {
        // As the activation sets the port up: the time-outs and pauses of
        // the speed code, the port at the speed.
        line_.run_exclusive([this] { line_.core.link.set_speed(line_.core.settings.scor()); });
        // Assigned again, so that nothing set_speed may write into the settings outlasts the
        // overview.
        line_.core.settings = saved_settings_;
    }
    // Last, when settings and port are ready for it, and only if polling was running when the
    // overview opened.
    if (main_was_polling_ && hooks_.resume_polling) hooks_.resume_polling();
}

void TFobzor::closeEvent(QCloseEvent* event) {
    if (poller_.in_turn()) {
        // Inside a device's exchange: the overview closes when it has ended.
        event->ignore();
        // Asks again every 20 ms until the turn is over; each attempt comes back through this
        // handler.
        QTimer::singleShot(kCloseRetryMs, this, &QWidget::close);
        return;
    }
    hand_back(true);
    event->accept();
}

bool TFobzor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TVdevices && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the one on the keypad. Both are consumed here, so the
        // table does not handle them as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose_row(source_row(TVdevices->currentIndex()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
