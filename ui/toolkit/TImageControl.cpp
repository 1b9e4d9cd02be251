#include "ui/toolkit/TImageControl.h"

#include "ui/toolkit/GraphicImage.h"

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
    // Converted once per picture, not on every paint.
    shown_ = GraphicImage(image_.Picture.Graphic());
    if (autoSize_ && image_.Picture.Width() > 0 && image_.Picture.Height() > 0)
        resize(image_.Picture.Width(), image_.Picture.Height());
    update();
}

void TImageControl::paintEvent(QPaintEvent*)
{
    if (shown_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, shown_);
}

}  // namespace tamarell
