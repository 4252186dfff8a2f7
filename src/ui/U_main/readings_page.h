#pragma once
#include <QWidget>

class QLineEdit;
class QPushButton;
class RadioGroup;

// The readings page ("показания", TabSheet1): the polling controls and the
// boxes the full query fills. The display, LEDs, keys and switches join it
// with the group readers.
class TReadingsPage : public QWidget {
    Q_OBJECT
public:
    explicit TReadingsPage(QWidget* parent = nullptr);

    RadioGroup* RGtyp_opros = nullptr;
    QPushButton* Bzapros = nullptr;
    QLineEdit* LEizmproc = nullptr;
    QLineEdit* LEizmznach = nullptr;
    QLineEdit* LEstep = nullptr;
    QLineEdit* LEizm_imp = nullptr;
    QLineEdit* LEres = nullptr;
    QLineEdit* LEkol_step = nullptr;
    QLineEdit* LEpor_step = nullptr;
};
