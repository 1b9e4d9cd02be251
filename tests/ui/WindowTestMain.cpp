// One application object for every window test, on the offscreen platform
// unless the environment names another, with a settings folder of its own:
// the toolkit's file dialog keeps its history and column widths in the
// user's settings, which a test must never touch.
#include "ui/toolkit/TApplication.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string settings = (std::filesystem::temp_directory_path() / "tamarell-window-settings-XXXXXX").string();
    if (!mkdtemp(settings.data())) {
        std::perror("window tests: cannot make a settings folder");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settings));
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        tamarell::TApplication application(argc, argv);
        application.SetTitle(QStringLiteral("Tamarell"));
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(settings, ignored);
    return result;
}
