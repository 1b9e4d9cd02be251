// The start-up steps between making the application object and running its
// message loop.
#pragma once

#include <thread>

namespace tamarell {

class TApplication;
class BorderWindow;

// The system's font configuration read on a thread of its own from when
// this is made, before the application object, so that the toolkit's own
// start-up and the icon's decoding overlap it: reading it (fontconfig's
// configuration files and caches) is most of what the window's first text
// costs, a fifth of the start-up. The toolkit, which asks for it at its
// first font, then finds it read; where it is asked for first, the
// reading is only done twice. Wait (or the destructor) joins the thread.
class FontConfigurationReading {
public:
    FontConfigurationReading();
    ~FontConfigurationReading() { Wait(); }
    FontConfigurationReading(const FontConfigurationReading&) = delete;
    FontConfigurationReading& operator=(const FontConfigurationReading&) = delete;
    void Wait();

private:
    std::thread thread_;
};

// Names the application "Tamarell", gives it its icon and creates the main
// window, whose fonts are chosen once `fonts` (when given) is read. Raises
// Exception when a step fails.
BorderWindow* StartUp(TApplication& application, FontConfigurationReading* fonts = nullptr);

}  // namespace tamarell
