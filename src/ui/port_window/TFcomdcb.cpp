/*
 * Asks the port for its records on a button click and appends them as text to one of two lists.
 * The handlers pass a record kept in the window to the calls of properties_, where 0 counts as
 * success, and the listing functions turn it into lines. A failed properties or settings query is
 * still listed, with an error line in front. properties_ is looked up at each click, so a
 * replacement serves from the next click on. The lists grow until a mouse press clears them.
 */
#include "port_window/TFcomdcb.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "port_window/port_listings.h"
#include "link/serial_link.h"

namespace {
constexpr uint32_t kSetupInQueue = 20;
constexpr uint32_t kSetupOutQueue = 0;

QPushButton* button(QWidget* parent, const char* name, const char* caption, const char* description) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleDescription(QString::fromUtf8(description));
    return b;
}

QListWidget* list(QWidget* parent, const char* name, const char* accessible_name) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAccessibleName(QString::fromUtf8(accessible_name));
    l->setAccessibleDescription(QStringLiteral("щелчок очищает список"));
    // A list widget receives mouse presses on its viewport, so the filter goes there; the parent
    // must be the window whose eventFilter compares against these viewports.
    l->viewport()->installEventFilter(parent);
    return l;
}
}  // namespace

// The base gets no parent, so this is a separate top-level window that main_window does not own;
// main_window serves only for handing back the focus.
TFcomdcb::TFcomdcb(SerialLink& link, IPortProperties& properties, QWidget* main_window)
    : QWidget(nullptr, Qt::Window), link_(link), properties_(&properties), main_window_(main_window) {
    setObjectName(QStringLiteral("TFcomdcb"));
    setWindowTitle(QStringLiteral("об СОМ порте поспрошаем"));
    ListBox1 = list(this, "ListBox1", "свойства порта");
    ListBox2 = list(this, "ListBox2", "настройки порта");
    Button2 = button(this, "Button2", "getcommprop", "свойства порта в левый список");
    Button3 = button(this, "Button3", "get dcb", "настройки порта в правый список");
    Button4 = button(this, "Button4", "setcomm", "очереди драйвера порта");
    Button5 = button(this, "Button5", "getcommconfig", "конфигурация COM1 в левый список");
    Bclose = button(this, "Bclose", "закрыть", "закрыть окно");

    connect(Button2, &QPushButton::clicked, this, &TFcomdcb::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFcomdcb::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFcomdcb::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TFcomdcb::Button5Click);
    connect(Bclose, &QPushButton::clicked, this, &QWidget::close);

    auto* lists = new QHBoxLayout;
    lists->addWidget(ListBox1);
    lists->addWidget(ListBox2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button2, Button3, Button4, Button5}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(Bclose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(buttons);
    resize(640, 420);
}

void TFcomdcb::append(QListWidget* list, const QStringList& lines) {
    list->addItems(lines);
    list->scrollToBottom();
}

void TFcomdcb::Button2Click() {
    CommProp_.dwProvSpec1 = kCommPropInitialized;
    const bool ok = properties_->get_comm_properties(CommProp_) == 0;
    append(ListBox1, properties_listing(CommProp_, ok));
}

// The record's line fields are the ones the link last applied, until the
// port reports its own: a port that cannot tell lists those.
void TFcomdcb::take_applied_line() {
    const LineSettings& applied = link_.line_record();
    dcb_.BaudRate = applied.baud;
    dcb_.ByteSize = applied.bytesize;
    dcb_.Parity = applied.parity;
    // The link counts stop bits while the record holds a code: 2 becomes TWOSTOPBITS, and any
    // other count becomes ONESTOPBIT.
    dcb_.StopBits = applied.stopbits == 2 ? dcb::TWOSTOPBITS : dcb::ONESTOPBIT;
}

void TFcomdcb::Button3Click() {
    take_applied_line();
    const bool ok = properties_->get_comm_state(dcb_) == 0;
    // The record goes back to the port whether or not the read succeeded. The result is not looked
    // at, so the error line in the list tells of the read alone.
    properties_->set_comm_state(dcb_);
    append(ListBox2, settings_listing(dcb_, ok));
}

void TFcomdcb::Button4Click() {
    take_applied_line();
    properties_->get_comm_state(dcb_);
    // The settings are read before the queues are set up and written back afterwards. Nothing is
    // listed, and none of the three results is looked at.
    properties_->setup_comm(kSetupInQueue, kSetupOutQueue);
    properties_->set_comm_state(dcb_);
}

// Always "COM1", whatever port the link uses.
void TFcomdcb::Button5Click() {
    config_size_ = sizeof(COMMCONFIG);
    // The head is listed before the query, so it shows the size handed in and appears even when
    // the query fails.
    append(ListBox1, config_listing_head(config_size_));
    if (properties_->get_default_comm_config(link_.paths().com1, CommConfig_, config_size_) == 0)
        append(ListBox1, config_listing_body(CommConfig_));
}

void TFcomdcb::closeEvent(QCloseEvent* event) {
    // Must be read before hide(), because a hidden window is no longer the active one. Closing
    // this window while another has the focus then leaves the focus alone.
    const bool had_focus = isActiveWindow();
    hide();
    event->accept();
    if (had_focus && main_window_ && main_window_->isVisible()) main_window_->activateWindow();
}

// A click on a list clears it.
bool TFcomdcb::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        for (QListWidget* l : {ListBox1, ListBox2}) {
            if (watched == l->viewport()) {
                l->clear();
                // Returning true consumes the press, so the list widget does not handle it as a
                // selection.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
