// The screen a border is made for: its size, the part the game covers and
// the colour it shows. Every target names its screen; fitting, the preview
// and the figures take the size from it. The DS's is the one the cartridge,
// the window and the DS loaders show (BorderRaster.h holds it at its fixed
// size); the 3DS top screen is open_agb_firm's.
#pragma once

#include "pictures/Graphics.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace tamarell {

enum class ScreenColour {
    Words15,    // the GBA's and DS's 15-bit words: 5 bits a channel
    TrueColour, // 8 bits a channel, shown as they are
};

struct Screen {
    std::string_view name;  // in words, for reports ("the 3DS top screen")
    int width = 0, height = 0;
    // The game's picture covers this part: the GBA's 240 x 160, unscaled.
    int gameLeft = 0, gameTop = 0, gameWidth = 240, gameHeight = 160;
    ScreenColour colour = ScreenColour::Words15;

    constexpr std::size_t Pixels() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    constexpr bool InBorderStrips(int x, int y) const
    {
        return x < gameLeft || x >= gameLeft + gameWidth || y < gameTop || y >= gameTop + gameHeight;
    }
    // Whether the screen cuts colours to levels that dithering chooses between.
    constexpr bool Dithers() const { return colour == ScreenColour::Words15; }
    friend constexpr bool operator==(const Screen&, const Screen&) = default;
};

// 256 x 192, the game at (8, 16).
inline constexpr Screen kDsScreen{.name = "the DS screen",
                                  .width = 256,
                                  .height = 192,
                                  .gameLeft = 8,
                                  .gameTop = 16,
                                  .colour = ScreenColour::Words15};

// 400 x 240 with the game 1:1 in the middle (open_agb_firm's scaler=none),
// the border in full 24-bit colour.
inline constexpr Screen kTopScreen3ds{.name = "the 3DS top screen",
                                      .width = 400,
                                      .height = 240,
                                      .gameLeft = 80,
                                      .gameTop = 40,
                                      .colour = ScreenColour::TrueColour};

// A picture as a true-colour screen shows it: screen.Pixels() opaque 8-bit
// colours (bits 24-31 zero), row by row from the top-left.
struct ScreenImage {
    const Screen* screen = &kDsScreen;
    std::vector<TColor> pixels;
};

}  // namespace tamarell
