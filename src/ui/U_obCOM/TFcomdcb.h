#pragma once
#include <QWidget>

class QListWidget;
class QPushButton;

// The port inspection window. Its listings come later; the window already
// exists so that the program's windows and their focus changes are complete.
class TFcomdcb : public QWidget {
    Q_OBJECT
public:
    explicit TFcomdcb(QWidget* parent = nullptr);
    QListWidget* ListBox1 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QPushButton* Bclose = nullptr;
};
