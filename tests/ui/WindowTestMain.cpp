// One application object for every window test, on the offscreen platform
// unless the environment names another.
#include "platform/qt/TApplication.h"

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    tamarell::TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Tamarell"));
    return RUN_ALL_TESTS();
}
