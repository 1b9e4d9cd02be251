// Tamarell's entry: the application object, the one window, and the
// message loop. Closing the window ends the program with exit code 0, and
// so does a start-up failure, once the error box has shown it.
#include "ui/BorderWindow.h"
#include "ui/Startup.h"
#include "ui/toolkit/TApplication.h"

#ifdef TAMARELL_STARTUP_PROBE
#include "ui/toolkit/FirstPaintQuit.h"
#endif

int main(int argc, char* argv[])
{
    tamarell::EarlyStartUp early;
    tamarell::TApplication application(argc, argv);
    return application.Run([&application, &early] {
        [[maybe_unused]] tamarell::BorderWindow* window = tamarell::StartUp(application, &early);
#ifdef TAMARELL_STARTUP_PROBE
        // The start-up benchmark's build of the program ends after the first paint.
        new tamarell::FirstPaintQuit(window);
#endif
    });
}
