/*
 * Loads the chosen file into a picture that lives only for the call, fits its image to a square
 * label and writes its size into a second one. Each call sets both labels and the flag anew, so
 * nothing of the previous file remains.
 */
#include "platform/qt/TPicturePreview.h"

#include "platform/Picture.h"
#include "platform/qt/FilePath.h"
#include "platform/qt/GraphicImage.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <new>

namespace tamarell {
namespace {

constexpr int kPreviewSide = 160;
const char kNoPicture[] = "(None)";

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
    QImage image;
    TPicture picture;
    if (!fileName.isEmpty()) {
        // Any file the user points at is untrusted: whatever goes wrong in
        // decoding it only means there is nothing to show.
        try {
            picture.LoadFromFile(ToPath(fileName));
            image = GraphicImage(picture.Graphic());
        } catch (const std::exception&) {
            // The picture may already be loaded when GraphicImage throws; resetting it keeps the
            // flag and the caption from reporting one.
            picture = TPicture();
        }
    }
    hasPicture_ = picture.Graphic() != nullptr;
    // Only shrinks: 320x200 becomes 160x100, while a 32x32 picture keeps its size. The caption
    // still gives the full size, since it is read from the picture.
    if (!image.isNull() && (image.width() > kPreviewSide || image.height() > kPreviewSide))
        image = image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    caption_->setText(hasPicture_ ? QStringLiteral("(%1x%2)").arg(picture.Width()).arg(picture.Height())
                                  : QString::fromLatin1(kNoPicture));
}

QString TPicturePreview::Caption() const { return caption_->text(); }

}  // namespace tamarell
