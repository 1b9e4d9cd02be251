// Where a top-level window opens: at its designed place where the whole of
// it fits on the screen there, and moved onto that screen where it would
// not (a designed place in pixels lies further out when the desktop scales
// everything up).
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tamarell {

// Room kept around the client area for the window manager's title bar and
// borders, which are not known until the window has been shown.
inline constexpr QMargins kFrameAllowance{8, 32, 8, 8};

// The top-left of a frame of size `frame`: `designed` when the frame lies
// within `available` there; otherwise, in each direction it does not fit,
// moved just far enough to lie within it, or to `available`'s left or top
// edge when the frame is larger than the screen that way.
QPoint FitOnScreen(QPoint designed, QSize frame, QRect available);

// Moves a window that is not shown yet so that its frame opens at
// `designed`, or onto the screen (the one holding `designed`, else the
// primary one) where it would not fit there, counting kFrameAllowance
// around its client area.
void PlaceWindow(QWidget* window, QPoint designed);

}  // namespace tamarell
