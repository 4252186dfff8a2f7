// A picture of the main window after its first activation against the
// emulator, for the documentation: written where TOREM_SCREENSHOT points.
#include <QPixmap>
#include <QTest>

#include "main_window/TFglav.h"
#include "sim_process.h"
#include "ui_fixture.h"

namespace {

TEST(Screenshot, MainWindowAfterTheFirstActivation) {
    SimProcess sim({"--device", "addr=5,baud=9600,name=ТОРЕМ,version=V1.02 demo"});
    ConfigDir config;
    ToolRun run(config, ports_at(sim.link_path()));
    TFglav& glav = run.glav();
    glav.resize(1000, 640);
    ASSERT_TRUE(run.show_and_wait(1));
    QTest::qWait(50);
    const QPixmap picture = glav.grab();
    ASSERT_FALSE(picture.isNull());
    const QString target = qEnvironmentVariable("TOREM_SCREENSHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(picture.save(target, "PNG")) << target.toStdString();
    }
}

}  // namespace
