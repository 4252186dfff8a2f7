#pragma once
#include <QWidget>
#include <functional>

#include "overview/line_poller.h"
#include "overview/overview_csv.h"
#include "overview/overview_line.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class OverviewModel;

// "обзор линии": every device known on the line in one table, polled
// round-robin. The window stands over the main window (window-modal): while
// it is open it is the only master on the line; the main window's polling
// timer is held and its own exchanges cannot start. Closing it gives the
// main window back its address, speed, device state and polling as they
// were; choosing a row (double click or Enter) makes that device current.
class TFobzor : public QWidget {
    Q_OBJECT
public:
    TFobzor(OverviewLine line, OverviewHooks hooks);
    ~TFobzor() override;

    LinePoller& poller() { return poller_; }
    // Where "сохранить" writes; the default asks with a file dialog.
    void set_csv_path_chooser(std::function<QString()> chooser) { choose_csv_path_ = std::move(chooser); }
    const ReadingsCsv& csv() const { return csv_; }

    // Makes the device of the table row current and closes the overview.
    void choose_row(int row);

    QComboBox* CBperiod = nullptr;
    QPushButton* Bpusk = nullptr;
    QCheckBox* CHkeys = nullptr;
    QPushButton* Bsave = nullptr;
    QPushButton* Breset = nullptr;
    QTableView* TVdevices = nullptr;
    QLabel* Lstatus = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    int period_ms() const;
    void start_or_stop(bool start);
    void round_finished();
    void port_failed(const QString& text);
    void save_clicked();
    void reset_counters();
    // The row of the poller's rows that a table index shows.
    int source_row(const QModelIndex& index) const;
    void csv_write_failed(const QString& text);
    // Gives the line back to the main window: its link settings and device
    // state as they were, the port at its speed, its polling.
    void hand_back(bool reopen_port);

    OverviewLine line_;
    OverviewHooks hooks_;
    const TLinkSettings saved_settings_;
    const TDeviceState saved_device_;
    bool main_was_polling_ = false;
    bool handed_back_ = false;
    LinePoller poller_;
    OverviewModel* model_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;  // what the table shows: the rows in the order the user sorts them
    ReadingsCsv csv_{"файл обзора линии"};
    QString csv_failure_;  // the failed write told for the open file
    std::function<QString()> choose_csv_path_;
};
