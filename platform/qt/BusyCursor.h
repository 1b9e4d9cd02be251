// Marks a step that keeps the message loop waiting, such as loading a large
// picture or a build: the window is repainted first, so that it shows what
// the user last did rather than what a closed dialog left on the screen, and
// the busy cursor shows until the step ends.
#pragma once

class QWidget;

namespace tamarell {

class BusyCursor {
public:
    // `window` is repainted now (nothing happens to one that is hidden).
    explicit BusyCursor(QWidget* window);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace tamarell
