#include "ui/toolkit/TButtonControl.h"

#include <QKeyEvent>

namespace tamarell {

TButtonControl::TButtonControl(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void TButtonControl::keyPressEvent(QKeyEvent* event)
{
    // Outside a dialog the toolkit lets Enter pass to the parent unless the
    // button is a default button, and making it one would change how the
    // style draws it. Holding the key down presses it once.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && plain) {
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace tamarell
