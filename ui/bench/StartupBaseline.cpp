// The start-up benchmark's baseline: a bare Qt program that shows an empty
// window of the main window's size and ends after its first paint.
#include "ui/toolkit/FirstPaintQuit.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(257, 409);
    window.move(346, 130);
    new tamarell::FirstPaintQuit(&window);
    window.show();
    return application.exec();
}
