#include "wait_window/TFmsg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/window_placement.h"

// A dialog with a customised frame: a title bar and nothing else, so that
// window managers offer no minimise, maximise, close or system menu (they
// give plain windows those whatever the frame hints say).
TFmsg::TFmsg(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Fmsg"));
    setWindowTitle(QStringLiteral("поиск"));
    Label1 = new QLabel(QStringLiteral("Подождите ..... идет поиск приборов, отвечающих на наш запрос ......"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Чтобы оборвать поиск   Нажмите 'Q'  "), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Bmsg_cancel = new QPushButton(QStringLiteral("отмена"), this);
    Bmsg_cancel->setObjectName(QStringLiteral("Bmsg_cancel"));
    Bmsg_cancel->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Bmsg_cancel, 0, Qt::AlignHCenter);
}

void TFmsg::show_search(const QString& text, const QWidget* over) {
    Label1->setText(text);
    adjustSize();
    place_within_screen(this, over);
    show();
    activateWindow();
    repaint();
}

void TFmsg::closeEvent(QCloseEvent* event) { event->ignore(); }
