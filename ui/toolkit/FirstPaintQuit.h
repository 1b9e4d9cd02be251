// For the start-up benchmark and the window's tests only: ends the program
// once its window has been painted for the first time, so that a whole run
// measures start-up, and writes where the window and its screen are:
// "frame X Y W H available X Y W H" in the toolkit's (scaled) pixels.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace tamarell {

class FirstPaintQuit : public QObject {
public:
    explicit FirstPaintQuit(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !quitting_) {
            quitting_ = true;
            auto* window = static_cast<QWidget*>(watched);
            const QRect frame = window->frameGeometry();
            const QRect available = window->screen() ? window->screen()->availableGeometry() : QRect();
            std::printf("frame %d %d %d %d available %d %d %d %d\n", frame.x(), frame.y(), frame.width(),
                        frame.height(), available.x(), available.y(), available.width(), available.height());
            std::fflush(stdout);
            // Queued, so that this paint and its children's in the same pass finish first.
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool quitting_ = false;
};

}  // namespace tamarell
