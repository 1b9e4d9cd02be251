// The preview: what the console will show, as a picture file.
#pragma once

#include "files/FileRoutines.h"
#include "pictures/PngWriter.h"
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
// With `markGame` false the game's area shows as the rest does (the web
// page lays its own, switchable mark over it).
RgbPicture MakeBorderPreview(std::span<const BorderRaster> frames, int scale, bool markGame = true);

// The same for a true-colour screen (its own size and game area): each
// pixel's 8 bits a channel as they are. Raises EInvalidOperation for an
// image that does not fill its screen.
RgbPicture MakeScreenPreview(const ScreenImage& image, int scale, bool markGame = true);

// The preview's file. It is opened before anything else is written, so that
// a name it may not take stops the run first: TOutputFile refuses a target
// that is one of `inputs` (the picture, the data files, the cartridge) or
// not a regular file. Write replaces the file with the PNG of
// MakeBorderPreview, and an earlier file is replaced only by a complete new
// one; a file that is never written is left as it was.
class TPreviewFile {
public:
    TPreviewFile(const std::filesystem::path& name, std::span<const ProtectedInput> inputs) : output_(name, inputs) {}
    void Write(std::span<const BorderRaster> frames, int scale);
    void Write(const ScreenImage& image, int scale);

private:
    TOutputFile output_;
};

// Opens and writes the preview in one step, of the DS's frames or of a
// true-colour screen.
void WriteScreenPreview(const std::filesystem::path& name, const ScreenImage& image, int scale,
                        std::span<const ProtectedInput> inputs = {});
void WriteBorderPreview(const std::filesystem::path& name, std::span<const BorderRaster> frames, int scale,
                        std::span<const ProtectedInput> inputs = {});

}  // namespace tamarell
