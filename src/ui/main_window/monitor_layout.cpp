// The packet monitor, the information list and the status bar panels, as
// the main window lays them out.
#include "main_window/monitor_layout.h"

#include <QGridLayout>
#include <algorithm>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QResizeEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include "formats/link_texts.h"

namespace {
struct PanelLayout {
    int width;
    const char* caption;  // what the panel shows, told to assistive technology
    std::array<const char*, 2> widest;  // the widest texts the panel shows (the link's, a search's)
};
// Widths, captions and widest texts of the six status bar panels.
constexpr std::array<PanelLayout, 6> kPanels = {{
    {80, "порт", {" Порт: COM2", ""}},
    {80, "адрес", {" Адрес: 247", " Номер: 247"}},
    {120, "скорость", {" Скорость: 115200", " Скорость Обмена: 115200"}},
    {100, "паритет", {" паритет: нечёт", ""}},
    {100, "стопбит", {" стопбит:2", ""}},
    {50, "сообщение", {"", ""}},
}};

QLabel* make_label(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QListWidget* make_one_line_list(QWidget* parent, const char* name, const QString& hint, QLabel* label) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setToolTip(hint);
    list->setAccessibleName(label->text());
    list->setAccessibleDescription(hint);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFixedHeight(list->fontMetrics().height() + 2 * list->frameWidth() + 6);
    label->setBuddy(list);
    return list;
}

// The place of the last panel, which takes the rest of the status bar. The
// panel inside keeps the size of this place as a fixed size of its own, and
// fills its background: a new text then repaints the panel alone, while a
// panel in the bar's layout would have the whole window laid out again and
// the bar with every panel repainted (the number search sets a text for
// every address).
class LastPanelPlace : public QWidget {
public:
    LastPanelPlace(QLabel* panel, QWidget* parent) : QWidget(parent), panel_(panel) {
        panel->setParent(this);
        panel->setAutoFillBackground(true);
        setMinimumWidth(panel->minimumWidth());
    }
    // Its height is the panel's; the layout gives it the rest of the width.
    QSize sizeHint() const override { return {minimumWidth(), panel_->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override { panel_->setFixedSize(event->size()); }

private:
    QLabel* panel_;
};

}  // namespace

MonitorWidgets build_monitor(QMainWindow* window, QVBoxLayout* column) {
    MonitorWidgets w;
    w.Ltuda = make_label(window, "Ltuda", QStringLiteral("ЗАПРОС:"));
    w.LBtuda = make_one_line_list(window, "LBtuda", QStringLiteral("пакет, отправленный на прибор"), w.Ltuda);
    w.Lsuda = make_label(window, "Lsuda", QStringLiteral("ОТВЕТ:"));
    w.LBsuda = make_one_line_list(window, "LBsuda", QStringLiteral("ответный пакет от прибора"), w.Lsuda);
    w.ListBox1 = new QListWidget(window);
    w.ListBox1->setObjectName(QStringLiteral("ListBox1"));
    w.ListBox1->setToolTip(QStringLiteral("ИНФОРМАЦИОННОЕ ОКНО"));
    w.ListBox1->setAccessibleName(QStringLiteral("ИНФОРМАЦИОННОЕ ОКНО"));
    w.ListBox1->setAccessibleDescription(QStringLiteral("щелчок очищает, двойной щелчок скрывает"));
    w.ListBox1->viewport()->installEventFilter(window);
    // Shown and hidden at every polling tick: keeping its place spares the
    // window a new layout each time.
    QSizePolicy keep_place = w.ListBox1->sizePolicy();
    keep_place.setRetainSizeWhenHidden(true);
    w.ListBox1->setSizePolicy(keep_place);

    auto* grid = new QGridLayout;
    grid->addWidget(w.Ltuda, 0, 0);
    grid->addWidget(w.LBtuda, 0, 1);
    grid->addWidget(w.Lsuda, 1, 0);
    grid->addWidget(w.LBsuda, 1, 1);
    column->addLayout(grid);
    column->addWidget(w.ListBox1);
    return w;
}

void build_status_bar(QMainWindow* window, MonitorWidgets& w) {
    QStatusBar* bar = window->statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    for (std::size_t i = 0; i < kPanels.size(); ++i) {
        auto* panel = new QLabel(initial_panel_text(i), bar);
        panel->setObjectName(QStringLiteral("StatusBar1_panel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The text shown is the name assistive technology reads, the caption
        // describes it: "Скорость: 19200" is heard, not "скорость".
        panel->setAccessibleDescription(QString::fromUtf8(kPanels[i].caption));
        // The panel's width, wider where its widest text needs it, from the
        // start: the window keeps its size as values arrive. The last panel
        // takes the rest for its hints.
        int width = kPanels[i].width;
        for (const char* text : kPanels[i].widest) {
            panel->setText(QString::fromUtf8(text));
            width = std::max(width, panel->sizeHint().width());
        }
        panel->setText(initial_panel_text(i));
        if (i + 1 == kPanels.size())
            panel->setMinimumWidth(width);
        else
            panel->setFixedWidth(width);
        if (i + 1 == kPanels.size())
            bar->addWidget(new LastPanelPlace(panel, bar), 1);
        else
            bar->addWidget(panel);
        w.StatusBar1[i] = panel;
    }
}

