#pragma once
#include <QString>

class QGridLayout;
class QLineEdit;
class QWidget;

// A read-only edit with its caption label as its buddy, on one row of a grid;
// the caption is the edit's accessible name too.
QLineEdit* add_labelled_edit(QWidget* parent, QGridLayout* grid, int row, const QString& name,
                             const QString& caption);
