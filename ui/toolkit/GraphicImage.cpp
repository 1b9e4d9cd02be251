#include "ui/toolkit/GraphicImage.h"

#include "pictures/Graphics.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tamarell {
namespace {

QColor ToQColor(TColor colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// The core's words are 0xAABBGGRR; the toolkit's are 0xAARRGGBB. Converting
// channel by channel keeps this right whatever the host's byte order. Every
// `step`th pixel of every `step`th row is taken, so that a preview of a
// large picture reads only about as many as it shows; only `part` of the
// graphic (within it) is converted.
QImage PixelImage(const TPixelGraphic& graphic, bool withAlpha, QRect part, int step = 1)
{
    const int width = (part.width() + step - 1) / step;
    const int height = (part.height() + step - 1) / step;
    QImage image(width, height, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* source = graphic.ScanLine(part.y() + y * step) + part.x();
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = source[static_cast<std::size_t>(x) * step];
            const int alpha = withAlpha ? static_cast<int>(word >> 24) : 0xFF;
            target[x] = qRgba(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, alpha);
        }
    }
    return image;
}

// The same over the whole graphic.
QImage PixelImage(const TPixelGraphic& graphic, bool withAlpha, int step = 1)
{
    return PixelImage(graphic, withAlpha, QRect(0, 0, graphic.Width(), graphic.Height()), step);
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

// A metafile drawn at `size` (its own size unless a preview asks for less)
// on a transparent ground: each closed shape filled with its brush, then
// every shape outlined with its pen.
QImage MetafileImage(const TMetafile& metafile, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(static_cast<qreal>(size.width()) / metafile.Width(),
                  static_cast<qreal>(size.height()) / metafile.Height());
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
        return MetafileImage(static_cast<const TMetafile&>(*graphic), QSize(graphic->Width(), graphic->Height()));
    case TGraphicKind::PngRows:
        return GraphicImage(DecodeAllRows(static_cast<const TRowsGraphic&>(*graphic)).get());
    }
    return QImage();
}

QImage GraphicImage(const TGraphic* graphic, QRect part)
{
    if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0)
        return QImage();
    part = part.intersected(QRect(0, 0, graphic->Width(), graphic->Height()));
    if (part.isEmpty())
        return QImage();
    switch (graphic->Kind()) {
    case TGraphicKind::Bitmap:
    case TGraphicKind::Jpeg:
        return PixelImage(static_cast<const TPixelGraphic&>(*graphic), false, part);
    case TGraphicKind::Png:
        return PixelImage(static_cast<const TPixelGraphic&>(*graphic), true, part);
    case TGraphicKind::Icon:
    case TGraphicKind::Metafile:
    case TGraphicKind::PngRows:
        // Drawn whole, as they are at their own size, then cut.
        return GraphicImage(graphic).copy(part);
    }
    return QImage();
}

QImage GraphicPreview(const TGraphic* graphic, int side)
{
    if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0 || side <= 0)
        return QImage();
    const QSize own(graphic->Width(), graphic->Height());
    if (own.width() <= side && own.height() <= side)
        return GraphicImage(graphic);
    const QSize fit = own.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // Every step-th pixel down to about twice the size shown, then a smooth
    // scaling of that: close to the smooth scaling of the whole picture, at
    // a small part of its cost.
    const int step = std::max(1, std::min(own.width() / (2 * fit.width()), own.height() / (2 * fit.height())));
    QImage image;
    switch (graphic->Kind()) {
    case TGraphicKind::Metafile:
        return MetafileImage(static_cast<const TMetafile&>(*graphic), fit);
    case TGraphicKind::Icon: {
        const auto& icon = static_cast<const TIcon&>(*graphic);
        image = icon.Png().empty() ? PixelImage(icon, true, step) : IconImage(icon);
        break;
    }
    case TGraphicKind::Bitmap:
    case TGraphicKind::Jpeg:
        image = PixelImage(static_cast<const TPixelGraphic&>(*graphic), false, step);
        break;
    case TGraphicKind::Png:
        image = PixelImage(static_cast<const TPixelGraphic&>(*graphic), true, step);
        break;
    case TGraphicKind::PngRows:
        image = PixelImage(*DecodeAllRows(static_cast<const TRowsGraphic&>(*graphic)), true, step);
        break;
    }
    if (image.isNull())
        return image;
    return image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace tamarell
