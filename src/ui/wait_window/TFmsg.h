#pragma once
#include <QWidget>

class QCloseEvent;
class QLabel;
class QPushButton;

// The search-wait window: shown and hidden only by the searches, on top of
// the main window, without a close box.
class TFmsg : public QWidget {
    Q_OBJECT
public:
    explicit TFmsg(QWidget* parent = nullptr);

    // Shows the window with the search's text, centred over `over`, takes
    // the input focus and paints it at once: the search that follows keeps
    // the thread busy.
    void show_search(const QString& text, const QWidget* over);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Bmsg_cancel = nullptr;

protected:
    // Only the search that showed the window hides it.
    void closeEvent(QCloseEvent* event) override;
};
