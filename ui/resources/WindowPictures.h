// The window's own pictures, built into the program. tools/WindowPictures.cpp
// draws them at build time.
#pragma once

#include <cstdint>
#include <span>

namespace tamarell {

// The grey game-screen panel: 240 x 160, 24-bit, one flat RGB(212, 208, 200).
std::span<const std::uint8_t> GreyPanelBmp();
// The photograph of three handheld LCD games: a 260 x 124 JPEG picture.
std::span<const std::uint8_t> LcdGamesJpeg();
// The application icon: one 32 x 32 image in 16 colours.
std::span<const std::uint8_t> ApplicationIconIco();

}  // namespace tamarell
