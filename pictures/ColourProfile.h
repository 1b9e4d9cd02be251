// Colour profiles: what a picture file says its colours mean, and turning
// its pixels into the sRGB colours the screen and the rest of the core take
// every picture's samples to be. Read by the command line (the window shows
// samples as stored, and the web edition's browser converts them itself).
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tamarell {

// A chromaticity in CIE xy.
struct Chromaticity {
    double x, y;
};

// PNG's gAMA and cHRM chunks: the encoding's gamma (sample = light^gamma,
// 0.45455 for a screen of gamma 2.2) and, where given, the white point and
// primaries.
struct GammaAndPrimaries {
    double gamma = 0;  // 0: none given, the sRGB curve
    std::optional<Chromaticity> white, red, green, blue;
};

// What a file says about its colours. Nothing said, or an sRGB chunk, means
// sRGB: no conversion.
struct ColourDescription {
    std::vector<std::uint8_t> icc;              // an embedded ICC profile
    std::optional<GammaAndPrimaries> gamma;     // PNG's gAMA and cHRM, when there is no profile
    bool Srgb() const { return icc.empty() && !gamma; }
};

// ICC profiles larger than this are not read (real ones are a few hundred
// bytes to a few hundred kilobytes); a PNG's compressed profile is inflated
// no further.
inline constexpr std::size_t kMaxIccProfileBytes = std::size_t{4} << 20;

// The colour description of a JPEG file (its APP2 "ICC_PROFILE" segments
// before the first scan, reassembled in their numbered order), a PNG file
// (its iCCP chunk; else gAMA and cHRM unless an sRGB chunk says sRGB), a
// WebP file (its ICCP chunk), a TIFF file (its first directory's ICC
// profile tag) or an AVIF or HEIC file (its primary image's colr profile),
// told by the signature. A profile whose pieces
// are missing, repeated or out of range, a chunk that does not inflate, or
// a gamma outside (0, 10], is not there: the picture is taken as sRGB. Any
// other file is sRGB.
ColourDescription PictureColourDescription(std::span<const std::uint8_t> file);

// Turns the pixels' red, green and blue (bits 0-23, alpha kept) from the
// colours an ICC profile describes into sRGB, with the profile's own
// rendering intent. RGB and grey profiles are used; a profile of another
// colour space (CMYK, Lab), or one that lcms2 cannot read, leaves the
// pixels as they are: a broken profile never makes a picture fail.
// Whether the pixels changed is returned.
bool ConvertToSrgb(TPixelGraphic& pixels, std::span<const std::uint8_t> iccProfile);
// The same for a description: a profile, or one built from gamma and
// primaries (the sRGB primaries and D65 white where the file gives none).
// A PNG gamma within 1% of 1/2.2 without primaries is taken as sRGB, as
// libpng takes it.
bool ConvertToSrgb(TPixelGraphic& pixels, const ColourDescription& colours);

}  // namespace tamarell
