/*
 * Builds the modal about box: a sunken panel with the icon beside three lines of text, and an OK
 * button under it. All texts are fixed here, and the button ends the dialog through
 * QDialog::accept.
 */
#include "about_box/TFabout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/program_icon.h"

TFabout::TFabout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFabout"));
    setWindowTitle(QStringLiteral("о программе"));
    // Blocks the program's other windows even when the box is opened with show().
    setModal(true);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(program_picture(32));
    icon->setAccessibleName(QStringLiteral("значок программы"));
    auto* product = new QLabel(QStringLiteral("Проверка связи прибора ТОРЕМ с ПК"), panel);
    product->setObjectName(QStringLiteral("ProductName"));
    // This text is independent of TOREM_VERSION, which the command line prints, so a new version
    // number has to be entered in both.
    auto* version = new QLabel(QStringLiteral("Версия V1.02"), panel);
    version->setObjectName(QStringLiteral("Version"));
    auto* licence = new QLabel(QStringLiteral("Лицензия: GPL-3.0-or-later"), panel);
    licence->setObjectName(QStringLiteral("License"));

    // Created without a parent; addLayout below hands it to the panel's layout.
    auto* texts = new QVBoxLayout;
    texts->addWidget(product);
    texts->addWidget(version);
    texts->addWidget(licence);
    auto* panel_layout = new QHBoxLayout(panel);
    panel_layout->addWidget(icon, 0, Qt::AlignTop);
    panel_layout->addLayout(texts, 1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // The default button is the one Enter presses.
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
}
