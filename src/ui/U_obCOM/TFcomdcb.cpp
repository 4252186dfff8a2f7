/*
 * Builds a separate window with two empty lists side by side and a close button below them.
 * TFglav::N_obCOMClick shows it.
 */
#include "U_obCOM/TFcomdcb.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Qt::Window makes it a top-level window even with a parent, which still owns it.
TFcomdcb::TFcomdcb(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("TFcomdcb"));
    setWindowTitle(QStringLiteral("об СОМ порте поспрошаем"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("свойства порта"));
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setAccessibleName(QStringLiteral("настройки порта"));
    Bclose = new QPushButton(QStringLiteral("закрыть"), this);
    Bclose->setObjectName(QStringLiteral("Bclose"));
    // Hiding keeps the object, so the menu entry can show the same window again.
    connect(Bclose, &QPushButton::clicked, this, &QWidget::hide);

    auto* lists = new QHBoxLayout;
    lists->addWidget(ListBox1);
    lists->addWidget(ListBox2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(Bclose, 0, Qt::AlignRight);
}
