#pragma once
#include <QPointer>
#include <QWidget>

#include "link/port_properties.h"

class QListWidget;
class QPushButton;
class SerialLink;

// The port inspection window: what the operating system reports about the
// link's port (its communication properties and current settings) and about
// the port "COM1", appended to two lists. It never opens or closes the
// link's port. Hiding it gives the focus back to the main window.
class TFcomdcb : public QWidget {
    Q_OBJECT
public:
    TFcomdcb(SerialLink& link, IPortProperties& properties, QWidget* main_window = nullptr);

    // Where the window's queries go; tests put a feeding one in front.
    IPortProperties& port_properties() { return *properties_; }
    void use_port_properties(IPortProperties& properties) { properties_ = &properties; }

    void Button2Click();  // "getcommprop"
    void Button3Click();  // "get dcb"
    void Button4Click();  // "setcomm"
    void Button5Click();  // "getcommconfig"

    const DCB& dcb() const { return dcb_; }

    QListWidget* ListBox1 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Bclose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take_applied_line();
    static void append(QListWidget* list, const QStringList& lines);

    SerialLink& link_;
    IPortProperties* properties_;
    QPointer<QWidget> main_window_;
    COMMPROP CommProp_;
    // The port's settings record: its line fields are those the link last
    // applied until the port reports its own.
    DCB dcb_;
    COMMCONFIG CommConfig_;
    uint32_t config_size_ = sizeof(COMMCONFIG);
};
