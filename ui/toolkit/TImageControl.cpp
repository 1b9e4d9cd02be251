#include "ui/toolkit/TImageControl.h"

#include "ui/toolkit/GraphicImage.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace tamarell {
namespace {

// Rows copied per draw where the picture lands on whole device pixels. The
// raster engine spreads a taller draw over worker threads, and the first
// such draw starts them: five threads, most of a millisecond on the way to
// the window's first paint, for pictures that are never larger than the
// window (the part shown is converted, not the whole picture). A band this
// short it copies on the painting thread. Banding changes no pixel: each
// row is copied once, unscaled, as a single draw would.
constexpr int kBandRows = 32;

}  // namespace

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
        shownPart_ = VisiblePart().united(wanted);
        shown_ = GraphicImage(image_.Picture.Graphic(), shownPart_);
    }
    if (shown_.isNull())
        return;
    QPainter painter(this);
    const QPoint origin = shownPart_.topLeft();
    if (painter.deviceTransform().type() > QTransform::TxTranslate) {
        // Scaled for the screen: one draw, so that scaling sees the whole picture.
        painter.drawImage(origin, shown_);
        return;
    }
    for (int y = 0; y < shown_.height(); y += kBandRows)
        painter.drawImage(origin + QPoint(0, y), shown_,
                          QRect(0, y, shown_.width(), std::min(kBandRows, shown_.height() - y)));
}

}  // namespace tamarell
