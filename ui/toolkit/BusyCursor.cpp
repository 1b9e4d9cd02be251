#include "ui/toolkit/BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace tamarell {

BusyCursor::BusyCursor(QWidget* window, Repaint repaint)
{
    // The cursor first: the repaint sends it to the display with the pixels.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->repaint();
    if (repaint == Repaint::WindowAndUncovered)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace tamarell
