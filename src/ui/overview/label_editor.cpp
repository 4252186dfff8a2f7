#include "overview/label_editor.h"

#include <QLineEdit>

#include "overview/overview_model.h"

QWidget* LabelEditor::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("Elabel"));
    const QString address = index.siblingAtColumn(OverviewModel::address).data().toString();
    edit->setAccessibleName(QStringLiteral("название прибора с адресом %1").arg(address));
    edit->setAccessibleDescription(QStringLiteral("Enter — сохранить в файле настроек, Esc — отменить; пустое "
                                                  "название убирает его"));
    return edit;
}
