#pragma once
#include <QWidget>

class QLabel;
class QPushButton;

// The search-wait window: shown and hidden only by the searches, on top of
// the main window, without a close box.
class TFmsg : public QWidget {
    Q_OBJECT
public:
    explicit TFmsg(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Bmsg_cancel = nullptr;
};
