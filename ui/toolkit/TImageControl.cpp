/*
 * Draws a picture from a converted copy of its visible part. The loaders and SetAutoSize end in
 * PictureChanged, which resizes, converts and schedules a repaint; paintEvent converts again when
 * asked for pixels outside the copy. shown_ and shownPart_ must change together, since the copy is
 * drawn at the part's corner.
 */
#include "ui/toolkit/TImageControl.h"

#include "ui/toolkit/GraphicImage.h"

#include <QPaintEvent>
#include <QPainter>

namespace tamarell {

TImageControl::TImageControl(QWidget* parent) : QWidget(parent)
{
    // A graphic control: whatever the picture leaves uncovered shows the window behind it.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void TImageControl::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    PictureChanged();
}

void TImageControl::LoadFromFile(const std::filesystem::path& name)
{
    // A throw here skips PictureChanged, so the size and shown_ stay as they were.
    image_.Picture.LoadFromFile(name);
    PictureChanged();
}

void TImageControl::LoadFromBytes(std::string_view extension, std::span<const std::uint8_t> bytes)
{
    image_.Picture.LoadFromBytes(extension, bytes);
    PictureChanged();
}

void TImageControl::SetGraphic(std::shared_ptr<const TGraphic> graphic)
{
    image_.Picture.SetGraphic(std::move(graphic));
    PictureChanged();
}

void TImageControl::PictureChanged()
{
    // Resized before VisiblePart reads rect(); an empty picture leaves the size alone.
    if (autoSize_ && image_.Picture.Width() > 0 && image_.Picture.Height() > 0)
        resize(image_.Picture.Width(), image_.Picture.Height());
    // Converted once per picture, not on every paint.
    shownPart_ = VisiblePart();
    shown_ = GraphicImage(image_.Picture.Graphic(), shownPart_);
    update();
}

QRect TImageControl::VisiblePart() const
{
    QRect part = rect().intersected(QRect(0, 0, image_.Picture.Width(), image_.Picture.Height()));
    // The parent's area in this control's coordinates: at x = -10 in a parent 300 wide, columns 10
    // to 309 can show.
    if (const QWidget* parent = parentWidget())
        part = part.intersected(QRect(-pos(), parent->size()));
    return part;
}

void TImageControl::paintEvent(QPaintEvent* event)
{
    // The parent may have grown, or the control moved, since the picture
    // was converted.
    const QRect wanted = event->rect().intersected(QRect(0, 0, image_.Picture.Width(), image_.Picture.Height()));
    if (!wanted.isEmpty() && !shownPart_.contains(wanted)) {
        // United with the visible part, so later paints elsewhere in it need no new conversion.
        shownPart_ = VisiblePart().united(wanted);
        shown_ = GraphicImage(image_.Picture.Graphic(), shownPart_);
    }
    if (shown_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(shownPart_.topLeft(), shown_);
}

}  // namespace tamarell
