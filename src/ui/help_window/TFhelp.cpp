/*
 * Shows the manual beside a contents tree and a filterable index, both built by walking the loaded
 * document. open() loads the file, fills the two lists, shows the window and then jumps to a
 * context or to the contents. Each list item carries an anchor name, and choosing an item passes
 * that name to show_anchor(), the one place that scrolls the text. The lists are only as current
 * as the last load, so they have to be refilled whenever the source changes.
 */
#include "help_window/TFhelp.h"

#include <QCollator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QScrollBar>
#include <QUrl>
#include <QWindow>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

#include "desktop/window_placement.h"

namespace {

// The anchor is kept apart from the item's text, which is simplified for display and cannot serve
// as a link.
constexpr int kAnchorRole = Qt::UserRole;
const QString kContentsAnchor = QStringLiteral("contents");
const QString kIndexPrefix = QStringLiteral("index-");

// The first anchor name inside a block, empty when it has none.
QString first_anchor_in(const QTextBlock& block) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QStringList names = it.fragment().charFormat().anchorNames();
        if (!names.isEmpty()) return names.first();
    }
    return {};
}

}  // namespace

// Qt::Window makes this a top-level window even when it has a parent. The widgets are owned by
// their Qt parents, so the public pointers must not be deleted by hand.
TFhelp::TFhelp(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Fhelp"));
    setWindowTitle(QStringLiteral("torem: справка"));
    resize(960, 680);

    auto* splitter = new QSplitter(this);
    PC_nav = new QTabWidget(splitter);
    PC_nav->setObjectName(QStringLiteral("PC_nav"));

    TV_contents = new QTreeWidget(PC_nav);
    TV_contents->setObjectName(QStringLiteral("TV_contents"));
    TV_contents->setHeaderHidden(true);
    TV_contents->setAccessibleName(QStringLiteral("содержание справки"));
    PC_nav->addTab(TV_contents, QStringLiteral("Содержание"));

    auto* index_page = new QWidget(PC_nav);
    auto* index_layout = new QVBoxLayout(index_page);
    auto* filter_label = new QLabel(QStringLiteral("Искать термин:"), index_page);
    E_index_filter = new QLineEdit(index_page);
    E_index_filter->setObjectName(QStringLiteral("E_index_filter"));
    filter_label->setBuddy(E_index_filter);
    LB_index = new QListWidget(index_page);
    LB_index->setObjectName(QStringLiteral("LB_index"));
    LB_index->setAccessibleName(QStringLiteral("указатель терминов"));
    index_layout->addWidget(filter_label);
    index_layout->addWidget(E_index_filter);
    index_layout->addWidget(LB_index, 1);
    PC_nav->addTab(index_page, QStringLiteral("Указатель"));

    TB_text = new QTextBrowser(splitter);
    TB_text->setObjectName(QStringLiteral("TB_text"));
    TB_text->setAccessibleName(QStringLiteral("текст справки"));
    TB_text->setOpenExternalLinks(false);
    splitter->addWidget(PC_nav);
    splitter->addWidget(TB_text);
    // Extra width goes to the text; the navigation side keeps its size when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 700});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    // Activation covers the keyboard and the click signal covers a single mouse click. Where one
    // click raises both, the second call only repeats the same jump.
    connect(TV_contents, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { show_anchor(item->data(0, kAnchorRole).toString()); });
    connect(TV_contents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { show_anchor(item->data(0, kAnchorRole).toString()); });
    connect(LB_index, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { show_anchor(item->data(kAnchorRole).toString()); });
    connect(LB_index, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { show_anchor(item->data(kAnchorRole).toString()); });
    connect(E_index_filter, &QLineEdit::textChanged, this, &TFhelp::filter_index);
}

bool TFhelp::open(const QString& path, int context) {
    const QFileInfo file(path);
    // Tested before anything is touched, so a failed call leaves the text, the lists and the
    // window unchanged.
    if (!file.isFile() || !file.isReadable()) return false;
    const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    // Loading is skipped while the browser already shows this URL, so changes made to the file
    // meanwhile are not picked up. The lists are filled after setSource() because they read the
    // new document.
    if (TB_text->source() != url) {
        TB_text->setSource(url, QTextDocument::HtmlResource);
        fill_contents();
        fill_index();
    }
    PC_nav->setCurrentIndex(0);
    // Placed only when hidden, so a window the user has moved stays where it is on the next call.
    if (!isVisible()) place_within_screen(this, main_window_);
    // Has to come before windowHandle() is read: a top-level widget has no window handle until it
    // is created, and the property would be skipped.
    show();
    // It stands apart like a viewer of its own: the main window does not
    // count it among the program's windows that activate it.
    if (QWindow* window = windowHandle()) window->setProperty(kStandsApartProperty, true);
    // Context 12 goes to "context-12"; zero and negative numbers go to the contents.
    show_anchor(context > 0 ? QStringLiteral("context-%1").arg(context) : kContentsAnchor);
    raise();
    activateWindow();
    return true;
}

void TFhelp::show_anchor(const QString& name) {
    // Stored before any lookup, so shown_anchor() gives the name asked for even if the document
    // has no such anchor.
    shown_anchor_ = name;
    // The contents are the top of the text, so the manual needs no anchor of that name.
    if (name == kContentsAnchor)
        TB_text->verticalScrollBar()->setValue(0);
    else
        TB_text->scrollToAnchor(name);
}

// The headings of levels 1 to 3, each with the anchor it carries.
void TFhelp::fill_contents() {
    TV_contents->clear();
    // Indexed by heading level, 1 to 3, with slot 0 unused. Each slot holds the latest item of
    // that level on the current branch.
    std::vector<QTreeWidgetItem*> parents(4, nullptr);
    for (QTextBlock block = TB_text->document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 1 || level > 3) continue;
        const QString anchor = first_anchor_in(block);
        // A heading without an anchor could not be jumped to. It also leaves the parents as they
        // were, so its subheadings go under the previous listed heading.
        if (anchor.isEmpty()) continue;
        QTreeWidgetItem* parent = nullptr;
        // Takes the nearest level above that has an item, so a level 3 heading straight after a
        // level 1 heading hangs under the latter.
        for (int up = level - 1; up >= 1 && !parent; --up) parent = parents[up];
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TV_contents);
        item->setText(0, block.text().simplified());
        item->setData(0, kAnchorRole, anchor);
        parents[level] = item;
        // Deeper slots belong to the branch just left. Without this, a level 3 heading following a
        // new level 1 would land under the old chapter's level 2.
        for (int below = level + 1; below <= 3; ++below) parents[below] = nullptr;
    }
    TV_contents->expandAll();
}

// Every anchor "index-..." with its term (the anchor's title), in the
// order of the Russian alphabet.
void TFhelp::fill_index() {
    QCollator collator{QLocale(QLocale::Russian)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QString, QString>> terms;  // term, anchor
    for (QTextBlock block = TB_text->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // One fragment may carry several names; each index anchor gets its own entry.
            for (const QString& name : format.anchorNames()) {
                if (!name.startsWith(kIndexPrefix)) continue;
                // An anchor without a title falls back to the text it encloses.
                const QString term = format.toolTip().isEmpty() ? it.fragment().text() : format.toolTip();
                terms.emplace_back(term.simplified(), name);
            }
        }
    }
    // Stable, so terms that compare equal, such as those differing only in case, keep the order of
    // the manual.
    std::stable_sort(terms.begin(), terms.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    LB_index->clear();
    for (const auto& [term, anchor] : terms) {
        auto* item = new QListWidgetItem(term, LB_index);
        item->setData(kAnchorRole, anchor);
    }
    // New items start visible, so the filter text still in the field is applied again.
    filter_index(E_index_filter->text());
}

void TFhelp::filter_index(const QString& text) {
    const QString wanted = text.trimmed();
    for (int i = 0; i < LB_index->count(); ++i) {
        QListWidgetItem* item = LB_index->item(i);
        // Items are hidden, not removed, so a shorter filter brings them back without another walk
        // through the document. A blank filter shows the whole list.
        item->setHidden(!wanted.isEmpty() && !item->text().contains(wanted, Qt::CaseInsensitive));
    }
}
