#pragma once
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A captioned group of radio items with one chosen item or none. Choosing an
// item, by the user or by set_item_index(), emits item_clicked when the
// choice really changes, as the system's radio group runs its click handling.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    int item_index() const;
    void set_item_index(int index);  // -1: no item chosen
    QRadioButton* item(int index) const;
    int count() const;

signals:
    void item_clicked(int index);

private:
    QButtonGroup* group_;
};
