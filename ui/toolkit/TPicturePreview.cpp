#include "ui/toolkit/TPicturePreview.h"

#include "files/FileRoutines.h"
#include "pictures/JpegDecoder.h"
#include "pictures/Picture.h"
#include "ui/toolkit/BusyCursor.h"
#include "ui/toolkit/FilePath.h"
#include "ui/toolkit/GraphicImage.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <new>

namespace tamarell {
namespace {

constexpr int kPreviewSide = 160;
const char kNoPicture[] = "(None)";
const char kTooLarge[] = "(Too large to preview)";

// Pictures of other kinds than JPEG decode whole, which for a bitmap file of
// this size already takes a while, longer than a preview may keep the
// chooser waiting while the user only points at files (about 11 million
// pixels in 24-bit colour; a border needs 256 x 192).
constexpr qint64 kMaxPreviewFileBytes = qint64{32} << 20;

struct Preview {
    QImage image;  // scaled to fit the preview
    QSize size;    // the picture's own
    bool tooLarge = false;
};

// JPEG pictures (by extension, as the picture layer picks their kind) are
// decoded only as far as the preview needs; the other kinds decode whole up
// to a file size, and only the part shown is converted.
bool IsJpegName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

Preview LoadPreview(const QString& fileName)
{
    if (IsJpegName(fileName)) {
        const JpegPreview jpeg = DecodeJpegPreview(ReadWholeFile(ToPath(fileName), kMaxPictureFileBytes), kPreviewSide);
        return {GraphicPreview(jpeg.image.get(), kPreviewSide), QSize(jpeg.width, jpeg.height)};
    }
    if (QFileInfo(fileName).size() > kMaxPreviewFileBytes)
        return {QImage(), QSize(), true};
    TPicture picture;
    picture.LoadFromFile(ToPath(fileName));
    return {GraphicPreview(picture.Graphic(), kPreviewSide), QSize(picture.Width(), picture.Height())};
}

}  // namespace

TPicturePreview::TPicturePreview(QWidget* parent)
    : QFrame(parent), picture_(new QLabel(this)), caption_(new QLabel(QString::fromLatin1(kNoPicture), this))
{
    setFrameShape(QFrame::StyledPanel);
    picture_->setFixedSize(kPreviewSide, kPreviewSide);
    picture_->setAlignment(Qt::AlignCenter);
    caption_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(caption_);
    layout->addStretch();
}

void TPicturePreview::ShowFile(const QString& fileName)
{
    Preview preview;
    hasPicture_ = false;
    if (!fileName.isEmpty()) {
        const BusyCursor busy(window());
        // Any file the user points at is untrusted: whatever goes wrong in
        // decoding it only means there is nothing to show.
        try {
            preview = LoadPreview(fileName);
            hasPicture_ = !preview.tooLarge;
        } catch (const std::exception&) {
            preview = Preview();
        }
    }
    picture_->setPixmap(preview.image.isNull() ? QPixmap() : QPixmap::fromImage(preview.image));
    if (hasPicture_)
        caption_->setText(QStringLiteral("(%1x%2)").arg(preview.size.width()).arg(preview.size.height()));
    else
        caption_->setText(QString::fromLatin1(preview.tooLarge ? kTooLarge : kNoPicture));
}

QString TPicturePreview::Caption() const { return caption_->text(); }

QSize TPicturePreview::ShownSize() const { return picture_->pixmap().size(); }

}  // namespace tamarell
