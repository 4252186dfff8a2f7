/*
 * Builds a file URL for the desktop; a zero or negative context adds no fragment.
 */
#include "platform/help_viewer.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopHelpViewer::open(const QString& path, int context) {
    QUrl url = QUrl::fromLocalFile(path);
    if (context > 0) url.setFragment(QStringLiteral("context-%1").arg(context));
    return QDesktopServices::openUrl(url);
}
