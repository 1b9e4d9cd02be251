// The start-up steps between making the application object and running its
// message loop.
#pragma once

#include "ui/BorderWindow.h"

#include <QImage>

#include <future>
#include <thread>
#include <utility>

namespace tamarell {

class TApplication;

// What start-up can do before the toolkit is there, begun on threads of
// their own when this is made, before the application object, so that the
// toolkit's own start-up overlaps them: reading the system's font
// configuration (fontconfig's files and caches), most of what the window's
// first text costs, and decoding the window's own pictures and the
// application's icon. Together they
// took a third of the time from main to the painted window. The toolkit,
// which asks fontconfig for its configuration at its first font, then
// finds it read; where it asks first, the reading is only done twice. The
// destructor joins both threads.
class EarlyStartUp {
public:
    EarlyStartUp();
    ~EarlyStartUp();
    EarlyStartUp(const EarlyStartUp&) = delete;
    EarlyStartUp& operator=(const EarlyStartUp&) = delete;

    // Once the font configuration is read.
    void WaitForFonts();
    // The window's pictures and the icon once decoded; raises what
    // decoding them raised.
    std::pair<WindowPictures, QImage> TakePictures();

private:
    std::thread fonts_;
    std::future<std::pair<WindowPictures, QImage>> pictures_;
};

// Names the application "Tamarell", gives it its icon and creates the main
// window, with what `early` (when given) has done. Raises Exception when a
// step fails.
BorderWindow* StartUp(TApplication& application, EarlyStartUp* early = nullptr);

}  // namespace tamarell
