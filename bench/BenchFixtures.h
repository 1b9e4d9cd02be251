// What the benchmarks and the speed table take their figures on. The
// library's card, written in the current folder: card/ with 500 GBA ROMs under roms/gba/ and the settings of
// TWiLight Menu++, GBARunner2, GBARunner3 and GBA ExpLoader, and art/ with a
// 256 x 192 PNG of several thousand colours a game, different for each,
// half named by game code and half by the ROM's name: 1,500 border files a
// run of tamarell-cli --sd-root card --game-art art.
//
// And the photo the photo figures are taken on: 6000 x 4000 pixels (24
// megapixels), gradients with fine detail, as PhotoColour gives them; and
// where ImageMagick, the photo's baseline, is installed.
#pragma once

#include "pictures/Graphics.h"

#include <string>

namespace tamarell::bench {

inline constexpr int kLibraryGames = 500;

void WriteLibraryCard();

inline constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
TColor PhotoColour(int x, int y);
// The photo as a JPEG file of quality 90, written as `file`.
void WritePhotoJpeg(const std::string& file);

// ImageMagick 7 is `magick`, 6 is `convert`; either takes the benchmarks'
// words. Empty when neither is installed.
std::string ImageMagick();

}  // namespace tamarell::bench
