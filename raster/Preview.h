// The preview: what the console will show, as a picture file.
#pragma once

#include "platform/FileRoutines.h"
#include "platform/PngWriter.h"
#include "raster/BorderRaster.h"

#include <filesystem>
#include <span>

namespace tamarell {

// Preview pictures are at most this many times the screen's size a side.
inline constexpr int kMaxPreviewScale = 16;

// The screen as the console shows the border: each 5-bit value v as
// ShownLevel(v) (with two frames, the rounded average of their levels), each
// pixel a `scale` x `scale` square. The game's 240 x 160 area, which the
// game covers, is darkened to a third and outlined by a one-pixel light
// line just inside its edge, so that every border pixel shows unchanged.
// `frames` holds one raster or two; `scale` is 1 to kMaxPreviewScale.
RgbPicture MakeBorderPreview(std::span<const BorderRaster> frames, int scale);

// Replaces `name` with the PNG file of MakeBorderPreview through a
// TOutputFile: an earlier file is replaced only by a complete new one, and
// never when it is one of `inputs` (the picture, the data files, the
// cartridge just written).
void WriteBorderPreview(const std::filesystem::path& name, std::span<const BorderRaster> frames, int scale,
                        std::span<const ProtectedInput> inputs = {});

}  // namespace tamarell
