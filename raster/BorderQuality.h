// How far a border's colours are from the picture it was made from, as the
// eye judges them.
#pragma once

#include "raster/BorderRaster.h"

#include <span>

namespace tamarell {

// The blur of the measure, in screen pixels.
inline constexpr double kQualityBlurSigma = 1.0;

// The eye averages neighbouring pixels, so the error that counts is the one
// left after a small blur. Both the shown border (each 5-bit value v as
// ShownLevel(v); with two frames, the average of the frames' levels) and
// `source` are blurred with the same Gaussian of kQualityBlurSigma (edge
// pixels repeated), and the mean absolute difference per channel, in 8-bit
// units, is taken over the border strips only (InBorderStrips).
// `frames` holds one raster, or two shown in turn.
double BorderColourError(std::span<const BorderRaster> frames, const ScreenPicture& source);

}  // namespace tamarell
