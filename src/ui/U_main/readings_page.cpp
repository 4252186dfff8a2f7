/*
 * Builds the readings page: a grid of labelled boxes on the left, the polling choice and the
 * request button on the right. The widgets are public members that TFglav fills and reacts to;
 * nothing is read from the device here.
 */
#include "U_main/readings_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "U_main/help_contexts.h"
#include "U_main/labelled_edit.h"
#include "U_main/radio_group.h"

TReadingsPage::TReadingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet1"));

    // The order of the two items is a contract with TFglav::RGtyp_oprosClick, which takes index 0
    // as periodic.
    RGtyp_opros = new RadioGroup(QStringLiteral("тип опроса"),
                                 {QStringLiteral("периодический"), QStringLiteral("по запросу")}, this);
    RGtyp_opros->setObjectName(QStringLiteral("RGtyp_opros"));
    RGtyp_opros->setToolTip(QStringLiteral("блок выбора типа опроса"));
    RGtyp_opros->setProperty(kHelpContextProperty, kHelpContextPolling);
    // Starts on request, the mode in which the request button is visible.
    RGtyp_opros->set_item_index(1);

    Bzapros = new QPushButton(QStringLiteral("запрос"), this);
    Bzapros->setObjectName(QStringLiteral("Bzapros"));

    auto* values = new QGridLayout;
    // Each box takes the next row, so a new one can be inserted anywhere without renumbering the
    // rest.
    int row = 0;
    LEizmproc = add_labelled_edit(this, values, row++, QStringLiteral("LEizmproc"),
                                  QStringLiteral("Измеренное сопротивление в %"));
    LEizmznach = add_labelled_edit(this, values, row++, QStringLiteral("LEizmznach"),
                                   QStringLiteral("Измеренное сопротивление в ТЕ"));
    LEstep = add_labelled_edit(this, values, row++, QStringLiteral("LEstep"), QStringLiteral("Ступень"));
    LEizm_imp = add_labelled_edit(this, values, row++, QStringLiteral("LEizm_imp"),
                                  QStringLiteral("измерено импульсов"));
    LEres = add_labelled_edit(this, values, row++, QStringLiteral("LEres"), QStringLiteral("сопротивление ступени"));
    LEkol_step = add_labelled_edit(this, values, row++, QStringLiteral("LEkol_step"), QStringLiteral("число ступеней"));
    LEpor_step = add_labelled_edit(this, values, row++, QStringLiteral("LEpor_step"), QStringLiteral("порог ступеней"));

    auto* polling = new QVBoxLayout;
    polling->addWidget(RGtyp_opros);
    polling->addWidget(Bzapros);
    // The stretch takes the spare height and keeps the group and the button at the top.
    polling->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(values, 1);
    layout->addLayout(polling);
}
