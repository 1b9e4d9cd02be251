// 256 colours for the loaders that want a palette, chosen among the border's
// own 15-bit colours.
#pragma once

#include "raster/BorderRaster.h"
#include "raster/Dither.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tamarell {

inline constexpr int kPaletteColours = 256;

// How the border's pixels take their palette colours.
enum class PaletteRemap {
    Nearest,    // each pixel its nearest colour
    Diffusion,  // error diffusion over the border strips, so areas keep their average colour
};

// A dithered border keeps dithering where its palette cannot show a colour.
constexpr PaletteRemap RemapForDither(DitherMode mode)
{
    return mode == DitherMode::None ? PaletteRemap::Nearest : PaletteRemap::Diffusion;
}

// What palette index 0 may hold.
enum class PaletteZero {
    AnyColour,
    // Black: a loader that draws index 0 as transparent over a black
    // backdrop shows it black whatever the entry says, so index 0 is black
    // and the border's other colours take at most the other 255 entries.
    Black,
};

struct IndexedBorder {
    // BGR555 words without bit 15; entries past `colours` are black (0).
    std::array<std::uint16_t, kPaletteColours> palette{};
    int colours = 0;
    // One palette index a pixel, laid out as BorderRaster.
    std::vector<std::uint8_t> indexes;
    // Over the border strips, in 5-bit steps: the largest difference of one
    // channel between a pixel and its palette colour, and the mean.
    int maxChannelError = 0;
    double meanChannelError = 0;
};

// The palette is chosen over the border strips only (nothing else is seen).
// When they have at most 256 colours those are the palette, in ascending
// order of their words, and every strip pixel keeps its colour exactly
// whatever `remap` says.
// Otherwise libimagequant chooses 256 colours from the strips' histogram;
// each is then cut to 5 bits a channel and repeats are dropped, so no two
// entries show alike on the console. The hidden middle's pixels take their
// nearest palette colour in shown levels; the strips' pixels do too, or with
// Diffusion the colour nearest to the pixel plus the error carried to it
// (Floyd-Steinberg weights along each row, within the strips). Deterministic.
// With PaletteZero::Black, entry 0 is black (0) always, so a pixel takes
// index 0 only where black is its colour (or the nearest).
// Raises Exception("Could not choose the border's palette") when
// libimagequant fails, which it does only without memory, and
// EInvalidGraphic("Borders with a palette need libimagequant0 (apt-get
// install libimagequant0)") when it is missing: it is opened on the first
// palette chosen (pictures/PictureLibrary.h).
IndexedBorder QuantizeBorder(const BorderRaster& raster, PaletteRemap remap = PaletteRemap::Nearest,
                             PaletteZero zero = PaletteZero::AnyColour);

// Has the palettes chosen on the calling thread use that thread alone, not
// libimagequant's own OpenMP threads as well: for a caller that runs a
// thread a core already. Does nothing where libimagequant is missing or
// runs no threads of its own.
void ChoosePalettesOnThisThreadAlone();

// The raster as the palette shows it: each pixel its entry's colour.
BorderRaster PaletteColours(const IndexedBorder& indexed);

}  // namespace tamarell
