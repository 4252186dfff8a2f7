/*
 * Creates both widgets as children of `parent`, with the label in column 0 and the edit in column
 * 1; the label's object name is `name` plus "_label", so both can be looked up.
 */
#include "widgets/labelled_edit.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

QLineEdit* add_labelled_edit(QWidget* parent, QGridLayout* grid, int row, const QString& name,
                             const QString& caption) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setAccessibleName(caption);
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name + QStringLiteral("_label"));
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}
