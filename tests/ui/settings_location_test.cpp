// Where the settings file lives: the per-user configuration directory, named
// after the executable.
#include <QCoreApplication>
#include <QDir>

#include "desktop/settings_location.h"
#include "ui_fixture.h"

namespace {

TEST(SettingsLocation, FileIsNamedAfterTheExecutable) {
    EXPECT_EQ(settings_file_name("/usr/bin/torem"), "torem.ini");
    EXPECT_EQ(settings_file_name("/opt/tool.exe"), "tool.ini");
    EXPECT_EQ(settings_file_name("/opt/my.tool.bin"), "my.tool.ini");
    EXPECT_EQ(settings_file_name("/opt/.hidden"), ".hidden.ini");
}

TEST(SettingsLocation, FollowsXdgConfigHome) {
    // The test program sets XDG_CONFIG_HOME to a directory of its own.
    const QString config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config_home.isEmpty());
    EXPECT_EQ(settings_file_path(), QDir(config_home).filePath("ui_tests.ini"));
}

}  // namespace
