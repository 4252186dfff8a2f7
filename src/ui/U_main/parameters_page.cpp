/*
 * Constructs the page with its object name and no controls.
 */
#include "U_main/parameters_page.h"

TParametersPage::TParametersPage(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("TabSheet2")); }
