#include "ui/toolkit/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tamarell {
namespace {

// One direction: keep `start` where [start, start + length) lies within
// [first, first + room); otherwise move it just inside, and never before `first`.
int FitSpan(int start, int length, int first, int room)
{
    const int last = first + room - length;
    return std::max(first, std::min(start, last));
}

}  // namespace

QPoint FitOnScreen(QPoint designed, QSize frame, QRect available)
{
    return {FitSpan(designed.x(), frame.width(), available.left(), available.width()),
            FitSpan(designed.y(), frame.height(), available.top(), available.height())};
}

void PlaceWindow(QWidget* window, QPoint designed)
{
    QScreen* screen = QGuiApplication::screenAt(designed);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window->move(designed);
        return;
    }
    const QSize frame = window->size().grownBy(kFrameAllowance);
    window->move(FitOnScreen(designed, frame, screen->availableGeometry()));
}

}  // namespace tamarell
