#pragma once
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

// Up/down arrows bound to an edit, as the system's up-down control: a step
// starts from the number the edit shows (or the last position when the edit
// holds no number in range), asks the owner about the new position and, when
// the new position lies within the range, moves there and writes it into the
// edit. The Up and Down keys in the edit step too.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent = nullptr);

    int position() const { return position_; }
    void set_position(int position);
    void step(int delta);

    // Called with the position the arrows are about to take, in range or not.
    std::function<void(int new_position)> on_changing;

    QToolButton* up_button() const { return up_; }
    QToolButton* down_button() const { return down_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* buddy_;
    QToolButton* up_;
    QToolButton* down_;
    int minimum_;
    int maximum_;
    int position_;
};
