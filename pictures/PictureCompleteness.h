// Whether a picture file holds all of its picture. A file cut short (a copy
// stopped part way, a download not finished) decodes in some libraries and
// browsers to a picture with a grey or white part and in others not at all;
// checked here from the file's bytes, it is refused alike everywhere, before
// any decoder sees it.
#pragma once

#include "pictures/PictureKinds.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tamarell {

// Where `file`, a picture of `kind`, ends before its picture does, as a
// clause ("the file ends inside its image data"), or nothing when it is
// whole or is of a kind not checked:
//   - JPEG: the segments walked from the start, through every scan's
//     entropy-coded data, must reach the end-of-image marker;
//   - PNG: every chunk up to the image data's last must lie whole in the
//     file, and a chunk must follow the image data (the end chunk at least);
//     what follows the pixels may be missing;
//   - GIF: every block and sub-block begun must lie whole in the file (the
//     trailer may be missing);
//   - WebP: the RIFF size and every chunk must lie whole in the file.
// A file whose structure is broken otherwise is left to its decoder.
std::optional<std::string> WhereCutShort(const PictureKind& kind, std::span<const std::uint8_t> file);

}  // namespace tamarell
