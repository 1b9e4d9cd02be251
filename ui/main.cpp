// Tamarell's entry: the application object, the one window, and the
// message loop. Closing the window ends the program with exit code 0, and
// so does a start-up failure, once the error box has shown it.
#include "ui/toolkit/TApplication.h"
#include "ui/Startup.h"
#include "ui/Unit1.h"

#ifdef TAMARELL_STARTUP_PROBE
#include "ui/toolkit/FirstPaintQuit.h"
#endif

tamarell::TForm1* Form1 = nullptr;

int main(int argc, char* argv[])
{
    tamarell::TApplication Application(argc, argv);
    return Application.Run([&Application] {
        Form1 = tamarell::StartUp(Application);
#ifdef TAMARELL_STARTUP_PROBE
        // The start-up benchmark's build of the program ends after the first paint.
        new tamarell::FirstPaintQuit(Form1);
#endif
    });
}
