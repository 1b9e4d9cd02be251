/*
 * Hands out picture bytes defined elsewhere as spans over the arrays themselves, so nothing is
 * copied or owned.
 */
#include "ui/resources/WindowPictures.h"

#include <cstddef>

extern const unsigned char kGreyPanelBmp[];
// The arrays are declared without a bound, so sizeof cannot give their length.
extern const std::size_t kGreyPanelBmp_size;
extern const unsigned char kLcdGamesJpeg[];
extern const std::size_t kLcdGamesJpeg_size;
extern const unsigned char kApplicationIconIco[];
extern const std::size_t kApplicationIconIco_size;

namespace tamarell {

std::span<const std::uint8_t> GreyPanelBmp() { return {kGreyPanelBmp, kGreyPanelBmp_size}; }
std::span<const std::uint8_t> LcdGamesJpeg() { return {kLcdGamesJpeg, kLcdGamesJpeg_size}; }
std::span<const std::uint8_t> ApplicationIconIco() { return {kApplicationIconIco, kApplicationIconIco_size}; }

}  // namespace tamarell
