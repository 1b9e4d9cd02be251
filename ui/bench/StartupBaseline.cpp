// The start-up benchmark's baseline: a bare Qt program that shows an empty
// window of the main window's size and ends after its first paint.
#include "ui/WindowText.h"
#include "ui/toolkit/FirstPaintQuit.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(tamarell::kWindowSize);
    window.move(tamarell::kWindowPlace);
    new tamarell::FirstPaintQuit(&window);
    window.show();
    return application.exec();
}
