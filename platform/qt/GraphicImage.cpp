#include "platform/qt/GraphicImage.h"

#include "platform/Graphics.h"

#include <QPainter>
#include <QPainterPath>

namespace tamarell {
namespace {

QColor ToQColor(TColor colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// The core's words are 0xAABBGGRR; the toolkit's are 0xAARRGGBB. Converting
// channel by channel keeps this right whatever the host's byte order.
QImage PixelImage(const TPixelGraphic& graphic, bool withAlpha)
{
    QImage image(graphic.Width(), graphic.Height(), withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < graphic.Height(); ++y) {
        const std::uint32_t* source = graphic.ScanLine(y);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < graphic.Width(); ++x) {
            const std::uint32_t word = source[x];
            const int alpha = withAlpha ? static_cast<int>(word >> 24) : 0xFF;
            target[x] = qRgba(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, alpha);
        }
    }
    return image;
}

// An icon stored as PNG keeps its bytes; the toolkit decodes those. A PNG
// that does not decode, or whose size is not the icon's, shows nothing.
QImage IconImage(const TIcon& icon)
{
    if (icon.Png().empty())
        return PixelImage(icon, true);
    QImage image;
    if (!image.loadFromData(icon.Png().data(), static_cast<int>(icon.Png().size()), "PNG") ||
        image.width() != icon.Width() || image.height() != icon.Height())
        return QImage();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QPainterPath ShapePath(const TMetafileShape& shape)
{
    QPainterPath path;
    path.setFillRule(shape.winding ? Qt::WindingFill : Qt::OddEvenFill);
    std::vector<std::uint32_t> figures = shape.figureSizes;
    if (figures.empty())
        figures.push_back(static_cast<std::uint32_t>(shape.points.size()));
    std::size_t next = 0;
    for (std::uint32_t size : figures) {
        if (size == 0 || size > shape.points.size() - next)
            break;
        path.moveTo(shape.points[next].x, shape.points[next].y);
        for (std::size_t i = next + 1; i < next + size; ++i)
            path.lineTo(shape.points[i].x, shape.points[i].y);
        if (shape.closed)
            path.closeSubpath();
        next += size;
    }
    return path;
}

// A metafile drawn at its own size on a transparent ground: each closed
// shape filled with its brush, then every shape outlined with its pen.
QImage MetafileImage(const TMetafile& metafile)
{
    QImage image(metafile.Width(), metafile.Height(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const TMetafileShape& shape : metafile.Shapes()) {
        const QPainterPath path = ShapePath(shape);
        if (shape.closed && shape.hasBrush)
            painter.fillPath(path, ToQColor(shape.brushColor));
        if (shape.hasPen) {
            QPen pen(ToQColor(shape.penColor));
            pen.setWidthF(std::max(shape.penWidth, 1.0f));
            painter.strokePath(path, pen);
        }
    }
    painter.end();
    return image;
}

}  // namespace

QImage GraphicImage(const TGraphic* graphic)
{
    if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0)
        return QImage();
    // No default: a new kind of graphic must be drawn here too.
    switch (graphic->Kind()) {
    case TGraphicKind::Bitmap:
    case TGraphicKind::Jpeg:
        return PixelImage(static_cast<const TPixelGraphic&>(*graphic), false);
    case TGraphicKind::Png:
        return PixelImage(static_cast<const TPixelGraphic&>(*graphic), true);
    case TGraphicKind::Icon:
        return IconImage(static_cast<const TIcon&>(*graphic));
    case TGraphicKind::Metafile:
        return MetafileImage(static_cast<const TMetafile&>(*graphic));
    }
    return QImage();
}

}  // namespace tamarell
