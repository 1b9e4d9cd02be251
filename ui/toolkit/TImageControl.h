// The picture control: shows the picture of a TImage from its top-left
// corner, unscaled, and paints nothing where the picture does not reach.
#pragma once

#include "pictures/Picture.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace tamarell {

class TImageControl : public QWidget {
public:
    explicit TImageControl(QWidget* parent);

    // The model the build reads.
    const TImage& Image() const { return image_; }

    // With AutoSize on, the control takes the size of each picture it is given.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    // Loads a picture file. On failure the exception passes on and the
    // control keeps its earlier picture, size and look.
    void LoadFromFile(const std::filesystem::path& name);
    // Decodes a picture held in memory, of the kind `extension` names.
    void LoadFromBytes(std::string_view extension, std::span<const std::uint8_t> bytes);
    void SetGraphic(std::shared_ptr<const TGraphic> graphic);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PictureChanged();
    // The part of the picture that can be seen: the control's rectangle
    // within its parent's, and within the picture.
    QRect VisiblePart() const;

    TImage image_;
    // The picture converted for drawing over the part of it that can be seen
    // alone: a large picture is not held twice at full size.
    QImage shown_;
    QRect shownPart_;
    bool autoSize_ = false;
};

}  // namespace tamarell
