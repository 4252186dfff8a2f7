/*
 * Builds an empty page that carries nothing but its object name.
 */
#include "U_main/calibration_page.h"

TCalibrationPage::TCalibrationPage(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("TabSheet3")); }
