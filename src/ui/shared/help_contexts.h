#pragma once
#include <QtGlobal>

class QWidget;

// Help contexts of the controls: F1 opens the help at the context of the
// focused control or of its nearest enclosing control that has one.
inline constexpr const char* kHelpContextProperty = "helpContext";
inline constexpr int kHelpContextWindow = 1;
inline constexpr int kHelpContextPolling = 5;  // RGtyp_opros
inline constexpr int kHelpContextDisplay = 8;  // GB_CI

int help_context_of(const QWidget* widget);
