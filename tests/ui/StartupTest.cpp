// Starting the program: the application's name and icon, its one window,
// and the real program starting, painting and exiting.
#include "tests/ui/WindowFixture.h"
#include "ui/BorderWindow.h"
#include "ui/Startup.h"
#include "ui/toolkit/TApplication.h"

#include <QIcon>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace tamarell {
namespace {

using test::ErrorBoxRecorder;

TEST(StartUp, NamesTheApplicationGivesItsIconAndRunsTheWindowUntilClosed)
{
    ErrorBoxRecorder recorder;
    TApplication& application = *TApplication::Instance();
    BorderWindow* window = nullptr;
    const int exitCode = application.Run([&] {
        window = StartUp(application);
        // Closed by the user once the loop runs.
        QTimer::singleShot(0, [&] { window->close(); });
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(recorder.boxes.empty());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(application.MainForm(), window);
    EXPECT_EQ(application.Title(), "Tamarell");
    const QList<QSize> sizes = application.windowIcon().availableSizes();
    ASSERT_EQ(sizes.size(), 1);
    EXPECT_EQ(sizes[0], QSize(32, 32));
}

// The real program, built to end after its first paint: it starts, shows
// and paints its window on the offscreen platform, and exits with 0.
TEST(StartUp, TheProgramShowsItsWindowAndExitsCleanly)
{
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen timeout 60 '") + TAMARELL_STARTUP_PROBE_PROGRAM +
                                "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tamarell
