#include "overview/label_editor.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "overview/overview_model.h"

namespace {
// A line edit lets Enter pass on to its parents; here it ends the edit and
// goes no further, so that the table does not take it as choosing the row.
class LabelLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
    }
};
}  // namespace

QWidget* LabelEditor::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* edit = new LabelLineEdit(parent);
    edit->setObjectName(QStringLiteral("Elabel"));
    const QString address = index.siblingAtColumn(OverviewModel::address).data().toString();
    edit->setAccessibleName(QStringLiteral("название прибора с адресом %1").arg(address));
    edit->setAccessibleDescription(QStringLiteral("Enter — сохранить в файле настроек, Esc — отменить; пустое "
                                                  "название убирает его"));
    return edit;
}
