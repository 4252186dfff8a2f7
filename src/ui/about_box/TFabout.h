#pragma once
#include <QDialog>

class QPushButton;

// The about box: program line, version and the OK button (Enter closes it).
class TFabout : public QDialog {
    Q_OBJECT
public:
    explicit TFabout(QWidget* parent = nullptr);
    QPushButton* OKButton = nullptr;
};
