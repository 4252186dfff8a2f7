/*
 * Climbs from the widget through its parents to the first valid context property; null gives
 * kHelpContextWindow.
 */
#include "shared/help_contexts.h"

#include <QVariant>
#include <QWidget>

int help_context_of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant context = w->property(kHelpContextProperty);
        if (context.isValid()) return context.toInt();
    }
    return kHelpContextWindow;
}
