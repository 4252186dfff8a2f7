#pragma once
#include <QStyledItemDelegate>

// The in-place editor of the overview's name cell, as in a spreadsheet: a
// line edit over the cell that assistive technology names after the device
// it names. Enter keeps the text, Escape drops it.
class LabelEditor : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
