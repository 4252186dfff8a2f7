// The help window with the manual as the build puts it beside the program:
// where it opens, that every link and picture of the manual resolves, and the
// program's own help window behind "справка" and F1.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

#include "help_window/TFhelp.h"
#include "help_window/help_file.h"
#include "main_window/TFglav.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "ui_fixture.h"

namespace {

const QString kManual = QStringLiteral(TOREM_HELP_FILE);

// Every fragment of the document, in order.
template <typename F>
void for_each_fragment(QTextDocument* document, F&& visit) {
    // A fragment is a run of text with one character format, so a link whose words are formatted
    // differently is visited more than once.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) visit(it.fragment());
}

QSet<QString> anchor_names(QTextDocument* document) {
    QSet<QString> names;
    for_each_fragment(document, [&](const QTextFragment& f) {
        for (const QString& name : f.charFormat().anchorNames()) names.insert(name);
    });
    return names;
}

// Whether the heading that carries the anchor is within the visible part of the text.
bool anchor_in_view(QTextBrowser* text, const QString& name) {
    // The block's box is in document coordinates and the scroll bar's value is the document height
    // at the top of the view, so the two compare directly. With the bar at 300 and a viewport 400
    // high, a heading counts when its top lies from 299 to just below 700; the one pixel allows
    // for rounding. The first fragment with the name decides, and an unknown name gives false.
    QTextDocument* document = text->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(name)) {
                const QRectF box = document->documentLayout()->blockBoundingRect(block);
                const int top = text->verticalScrollBar()->value();
                return box.top() >= top - 1 && box.top() < top + text->viewport()->height();
            }
    return false;
}

// A help context number and the anchor the window has to report for it.
struct OpenRow {
    int context;
    QString anchor;
};

class HelpWindowOpens : public ::testing::TestWithParam<OpenRow> {};

TEST_P(HelpWindowOpens, AtTheContentsOrAtTheContextAsked) {
    TFhelp help;
    // A fixed size, small enough that the text has to scroll, keeps the view checks independent of
    // the window's default size.
    help.resize(900, 500);
    // Opened elsewhere first, so that the window really has to move.
    ASSERT_TRUE(help.open(kManual, GetParam().context == 8 ? 1 : 8));
    ASSERT_TRUE(help.open(kManual, GetParam().context));
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.shown_anchor(), GetParam().anchor);
    // Context 0 stands for the contents: the text is at its very top and the contents tree is the
    // page in front. For the others the heading just has to be in view, because a heading near the
    // document's end cannot be scrolled up to the top edge.
    if (GetParam().context == 0) {
        EXPECT_EQ(help.TB_text->verticalScrollBar()->value(), 0);
        EXPECT_EQ(help.PC_nav->currentWidget(), help.TV_contents);
    } else {
        EXPECT_TRUE(anchor_in_view(help.TB_text, GetParam().anchor)) << GetParam().anchor.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Contexts, HelpWindowOpens,
                         ::testing::Values(OpenRow{0, "contents"}, OpenRow{1, "context-1"},
                                           OpenRow{5, "context-5"}, OpenRow{8, "context-8"}),
                         [](const auto& row) { return "context_" + std::to_string(row.param.context); });

TEST(HelpWindow, EveryLinkAndPictureOfTheManualResolves) {
    TFhelp help;
    ASSERT_TRUE(help.open(kManual, 0));
    QTextDocument* document = help.TB_text->document();
    // Collected over the whole document first, since a link may point forward to an anchor that
    // comes later.
    const QSet<QString> names = anchor_names(document);
    for (const char* context : {"context-1", "context-5", "context-8"}) EXPECT_TRUE(names.contains(context)) << context;

    int links = 0;
    int pictures = 0;
    for_each_fragment(document, [&](const QTextFragment& f) {
        const QTextCharFormat format = f.charFormat();
        // A named target is an anchor too, but has no href; without the second condition the
        // targets would be tested as dead links.
        if (format.isAnchor() && !format.anchorHref().isEmpty()) {
            ++links;
            const QString href = format.anchorHref();
            // For "#context-5", mid(1) gives "context-5", which has to be among the names. An href
            // without the leading # fails as well, so the manual may not link outside itself.
            EXPECT_TRUE(href.startsWith('#') && names.contains(href.mid(1)))
                << "dead link " << href.toStdString() << " on \"" << f.text().toStdString() << "\"";
        }
        if (format.isImageFormat()) {
            ++pictures;
            const QString name = format.toImageFormat().name();
            const QVariant data = document->resource(QTextDocument::ImageResource, QUrl(name));
            // The document may hand the picture over as raw bytes or already decoded, so both
            // forms are tried. If neither fits or the bytes do not decode, image stays null and
            // the picture is reported missing.
            QImage image;
            if (data.typeId() == QMetaType::QByteArray) image.loadFromData(data.toByteArray());
            else if (data.canConvert<QImage>()) image = data.value<QImage>();
            EXPECT_FALSE(image.isNull()) << "missing picture " << name.toStdString();
        }
    });
    // Lower bounds guard the checks above: had the walk met no links or pictures, none of them
    // would have run and the test would pass on an empty document.
    EXPECT_GT(links, 20);
    EXPECT_GE(pictures, 5);

    // The contents and the index lead to anchors of the manual too.
    int headings = 0;
    // The iterator goes through nested entries too, not just the top level. Tree and index keep
    // the anchor under Qt::UserRole without a leading #, so it is looked up as it stands.
    for (QTreeWidgetItemIterator it(help.TV_contents); *it; ++it, ++headings)
        EXPECT_TRUE(names.contains((*it)->data(0, Qt::UserRole).toString())) << (*it)->text(0).toStdString();
    EXPECT_GT(headings, 10);
    EXPECT_GT(help.LB_index->count(), 20);
    for (int i = 0; i < help.LB_index->count(); ++i) {
        EXPECT_TRUE(names.contains(help.LB_index->item(i)->data(Qt::UserRole).toString()));
    }
}

TEST(HelpWindow, IndexLeadsToItsTermAndFiltersByText) {
    TFhelp help;
    help.resize(900, 500);
    ASSERT_TRUE(help.open(kManual, 0));
    help.E_index_filter->setText(QStringLiteral("калибров"));
    QListWidgetItem* found = nullptr;
    for (int i = 0; i < help.LB_index->count(); ++i) {
        QListWidgetItem* item = help.LB_index->item(i);
        // Checked in both directions: a matching entry must show and any other must be hidden,
        // whatever the case of its letters.
        EXPECT_EQ(item->isHidden(), !item->text().contains(QStringLiteral("калибров"), Qt::CaseInsensitive));
        // Keeps the first entry the filter left visible, the one the test then activates.
        if (!item->isHidden() && !found) found = item;
    }
    ASSERT_NE(found, nullptr);
    // Emits the signal directly, standing in for a user's Enter or double click on the entry.
    emit help.LB_index->itemActivated(found);
    EXPECT_EQ(help.shown_anchor(), found->data(Qt::UserRole).toString());
    EXPECT_TRUE(anchor_in_view(help.TB_text, help.shown_anchor()));
}

TEST(HelpWindow, AFileThatCannotBeReadOpensNothing) {
    // open reports the failure by its result, and the window must not appear empty.
    TFhelp help;
    EXPECT_FALSE(help.open(QStringLiteral("/nonexistent/torem.hlp"), 0));
    EXPECT_FALSE(help.isVisible());
}

// Where the help file is found: beside the executable first, then in the
// data folders in their order; beside the executable when nowhere.
TEST(HelpFile, IsFoundBesideTheProgramThenInTheDataFolders) {
    QTemporaryDir root;
    const QString program = root.filePath("bin"), data1 = root.filePath("data1"), data2 = root.filePath("data2");
    // The three folders exist but are empty at first, so what decides is the file in them and not
    // the folder.
    for (const QString& d : {program, data1, data2}) ASSERT_TRUE(QDir().mkpath(d));
    auto put = [](const QString& folder) {
        QFile f(QDir(folder).filePath("torem.hlp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const QStringList data{data1, data2};
    const QString beside = QDir(program).filePath("torem.hlp");
    // Nothing exists yet, and the answer is still the path beside the program, so a caller cannot
    // take the result as proof that the file is there.
    EXPECT_EQ(find_help_file(program, data), beside);
    // Files are added from the lowest rank to the highest and the earlier ones stay. Each new
    // answer therefore shows that the better place wins over those already filled, not just that a
    // single file is found.
    put(data2);
    EXPECT_EQ(find_help_file(program, data), QDir(data2).filePath("torem.hlp"));
    put(data1);
    EXPECT_EQ(find_help_file(program, data), QDir(data1).filePath("torem.hlp"));
    put(program);
    EXPECT_EQ(find_help_file(program, data), beside);

    // For a program in root/bin the first folder is root/share/torem. That folder was not created
    // here, so the list holds places to look in, whether they exist or not.
    const QStringList installed = installed_help_folders(program);
    EXPECT_EQ(installed.first(), root.filePath("share/torem"));
    EXPECT_TRUE(installed.contains("/usr/share/torem"));
}

// The program with its own help window (no viewer given).
class HelpInProgram : public ::testing::Test {
protected:
    // data_folders is copied into the options here, so a test that wants its own must set it
    // before calling start. Returning after the first activation gives the tests a main window
    // that is already in use.
    void start(bool with_manual) {
        if (with_manual) {
            ASSERT_TRUE(QFile::copy(kManual, QDir(config.dir()).filePath("torem.hlp")));
        }
        ProgramOptions options;
        options.messages = &boxes;
        options.port_paths = ports_at(line.path());
        options.settings_path = config.ini_path();
        options.program_dir = config.dir();
        options.help_data_folders = data_folders;
        program = std::make_unique<Program>(options);
        program->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return program->glav().activation_count() >= 1; }, 10000));
    }
    // The program's help window, hidden or not, or nullptr while none has been made.
    TFhelp* help_window() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* help = qobject_cast<TFhelp*>(w)) return help;
        return nullptr;
    }

    // Order matters: members are destroyed from the last to the first, so the program goes while
    // the message recorder and the line it was given still exist. Until start is called, program
    // is null.
    ConfigDir config;
    SilentLine line;
    RecordingBoxes boxes;
    QStringList data_folders;
    std::unique_ptr<Program> program;
};

TEST_F(HelpInProgram, MenuOpensTheContentsAndF1TheContextOfTheFocusedGroup) {
    start(true);
    TFglav& glav = program->glav();
    const MainWindowDriver main_window(glav);
    main_window.trigger("N_spravka");
    TFhelp* help = help_window();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->shown_anchor(), "contents");

    // Each anchor differs from the one shown before it, beginning with "contents", so an F1 that
    // does nothing fails its row.
    const std::vector<std::pair<QWidget*, QString>> rows = {
        {glav.TabSheet1->RGtyp_opros->item(0), "context-5"},
        {glav.TabSheet1->E_CI3, "context-8"},
        {glav.Esysnum, "context-1"},
    };
    for (const auto& [control, anchor] : rows) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_F1);
        EXPECT_EQ(help->shown_anchor(), anchor) << control->objectName().toStdString();
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(HelpInProgram, GoingToTheHelpWindowAndBackDoesNotActivateTheMainWindowAgain) {
    start(true);
    TFglav& glav = program->glav();
    const MainWindowDriver main_window(glav);
    main_window.trigger("N_spravka");
    TFhelp* help = help_window();
    ASSERT_NE(help, nullptr);
    // Without waiting for the focus to really reach the help window, the test could pass without
    // ever having left the main window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == help->windowHandle(); }, 1000));
    glav.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == glav.windowHandle(); }, 1000));
    // A count that must not rise cannot be waited for, so late activation events get 50 ms to
    // arrive before it is read.
    QTest::qWait(50);
    EXPECT_EQ(glav.activation_count(), 1);
}

// The message names every place looked at, beside the program first.
TEST_F(HelpInProgram, AMissingManualIsToldWithThePlacesLookedAtAndOpensNoWindow) {
    // Set before start, which copies it into the options. Neither folder holds a manual, and
    // start(false) puts none beside the program.
    data_folders = {QDir(config.dir()).filePath("share/torem"), QStringLiteral("/nonexistent/torem")};
    start(false);
    MainWindowDriver(program->glav()).trigger("N_spravka");
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The full text is compared, which fixes the order of the places: the program's folder, then
    // the data folders as listed, each with the file name added.
    EXPECT_EQ(boxes.shown[0], "Файл справки не найден: " + QDir(config.dir()).filePath("torem.hlp").toStdString() +
                                  ", " + QDir(config.dir()).filePath("share/torem/torem.hlp").toStdString() +
                                  ", /nonexistent/torem/torem.hlp");
    TFhelp* help = help_window();
    // Either no help window was made or it exists and stays hidden; both count as not opened.
    EXPECT_TRUE(help == nullptr || !help->isVisible());
}

}  // namespace
