// Where the program finds its help file: beside the executable, else in the
// installed data folder next to it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/help_location.h"

namespace {
// One case: which of the two help files exist, and the folder expected, relative to the temporary
// root. The name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct HelpRow {
    const char* name;
    bool beside;     // usr/bin/torem.hlp
    bool installed;  // usr/share/torem/torem.hlp
    const char* expected;
};

class HelpLocation : public ::testing::TestWithParam<HelpRow> {};

// Makes the parent folders and an empty file. The return type must stay void for ASSERT_TRUE to
// compile.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

TEST_P(HelpLocation, FolderThatHoldsTheHelpFile) {
    const HelpRow& row = GetParam();
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("usr/bin"));
    if (row.beside) touch(root.filePath(QStringLiteral("usr/bin/torem.hlp")));
    if (row.installed) touch(root.filePath(QStringLiteral("usr/share/torem/torem.hlp")));
    // Compared as text, so a result spelled usr/bin/../share/torem would fail even though it names
    // the right folder.
    EXPECT_EQ(help_folder(root.filePath(QStringLiteral("usr/bin")), QStringLiteral("torem.hlp")),
              root.filePath(QString::fromUtf8(row.expected)));
}

const HelpRow kHelpRows[] = {
    {"BesideTheExecutable", true, false, "usr/bin"},
    {"BesideWinsOverInstalled", true, true, "usr/bin"},
    {"InstalledDataFolder", false, true, "usr/share/torem"},
    {"NowhereNamesTheExecutablesFolder", false, false, "usr/bin"},
};
INSTANTIATE_TEST_SUITE_P(Rows, HelpLocation, ::testing::ValuesIn(kHelpRows),
                         [](const auto& row_info) { return std::string(row_info.param.name); });
