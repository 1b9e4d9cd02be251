// A border made in memory and shown before its file is made (the web
// page): the picture rendered once and, for a loader whose file holds a
// palette, the palette chosen once, so that the preview shows the colours
// the file will hold and making the file is its encoding alone.
#pragma once

#include "job/BorderJob.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tamarell {

struct ShownBorder {
    // RenderBorder's frames, and the target they were made for (its loader,
    // nullptr for the cartridge).
    BorderFrames made;
    const LoaderTarget* target = nullptr;
    // For a loader: the frames its encoder takes, its palette chosen
    // (BorderForLoader).
    std::optional<LoaderBorder> loaderBorder;
    // What the DS shows: the loader's file as the loader shows it, or the
    // cartridge's frames. None for a true-colour target, which shows
    // made.image (loaderBorder->image) as it is.
    std::vector<BorderRaster> shown;
};

// Renders `picture` for `settings` (settings.target included). Raises what
// RenderBorder and BorderForLoader raise.
ShownBorder MakeShownBorder(const TPicture& picture, const BorderSettings& settings);

// The file of `border` for what it was made for, as MakeBorderFile makes
// it from the same frames: the cartridge from the template and loader
// given, or the loader's file from the frames and palette chosen above.
BorderFile ShownBorderFile(const ShownBorder& border, std::span<const std::uint8_t> templateImage,
                           std::span<const std::uint8_t> loader);

}  // namespace tamarell
