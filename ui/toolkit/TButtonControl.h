// A push button that Enter presses when it has the focus, as Space does: on
// the desktop this window was designed for, the focused button is the one
// Enter presses.
#pragma once

#include <QPushButton>

namespace tamarell {

class TButtonControl : public QPushButton {
public:
    TButtonControl(const QString& caption, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tamarell
