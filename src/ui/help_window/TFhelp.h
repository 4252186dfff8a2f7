#pragma once
#include <QString>
#include <QWidget>

#include "desktop/help_viewer.h"

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

// The help window: the manual in a text browser, with its contents (the
// headings) and an index of terms beside it. Opens at the contents or at a
// numbered context, the anchor "context-N" of the manual.
//
// In the manual, an index term is an anchor named "index-..." whose title
// is the term.
class TFhelp : public QWidget, public IHelpViewer {
    Q_OBJECT
public:
    explicit TFhelp(QWidget* parent = nullptr);

    // False when the file cannot be read; the window then stays as it was.
    bool open(const QString& path, int context) override;
    // The window the help opens over, on that window's screen.
    void set_main_window(const QWidget* main) { main_window_ = main; }

    // The anchor the window was last opened or moved at ("contents" for the contents).
    const QString& shown_anchor() const { return shown_anchor_; }
    void show_anchor(const QString& name);

    QTabWidget* PC_nav = nullptr;
    QTreeWidget* TV_contents = nullptr;
    QLineEdit* E_index_filter = nullptr;
    QListWidget* LB_index = nullptr;
    QTextBrowser* TB_text = nullptr;

private:
    void fill_contents();
    void fill_index();
    void filter_index(const QString& text);

    QString shown_anchor_;
    const QWidget* main_window_ = nullptr;
};
