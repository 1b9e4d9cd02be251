// Marks a step that keeps the message loop waiting, such as loading a large
// picture or a build: the window is repainted first, so that it shows what
// the user last did rather than what a closed dialog left on the screen, and
// the busy cursor shows until the step ends.
#pragma once

class QWidget;

namespace tamarell {

class BusyCursor {
public:
    enum class Repaint {
        Window,
        // After a dialog closed over the window: also what the windowing
        // system asks to have repainted where the dialog was, which a repaint
        // of the window alone does not always put on the screen (seen under
        // X11 with no compositor). User input meanwhile waits in the queue.
        WindowAndUncovered,
    };

    // `window` is repainted now (nothing happens to one that is hidden).
    explicit BusyCursor(QWidget* window, Repaint repaint = Repaint::Window);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace tamarell
