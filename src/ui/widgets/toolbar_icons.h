#pragma once
#include <QIcon>

// Drawn icons of the toolbar buttons that have no fitting standard icon,
// each telling its window apart from the others.
QIcon overview_icon();  // "обзор": the devices on the line
QIcon trend_icon();     // "тренд": a curve over time
