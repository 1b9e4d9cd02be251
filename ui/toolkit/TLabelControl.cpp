/*
 * Turns a left press and a left release inside the label into one OnClick call, with pressed_
 * linking the two events.
 */
#include "ui/toolkit/TLabelControl.h"

#include "ui/toolkit/TApplication.h"

#include <QMouseEvent>

namespace tamarell {

TLabelControl::TLabelControl(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    // Captions are shown as written, never read as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setIndent(0);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void TLabelControl::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button while the left is held clears this, so the left release that follows
    // is no click.
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TLabelControl::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared on any button's release, so the next click needs a fresh left press.
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (clicked && OnClick)
        TApplication::Guard(OnClick);
}

}  // namespace tamarell
