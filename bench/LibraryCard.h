// The card the library's figures are taken on, written in the current
// folder: card/ with 500 GBA ROMs under roms/gba/ and the settings of
// TWiLight Menu++, GBARunner2, GBARunner3 and GBA ExpLoader, and art/ with a
// 256 x 192 PNG of several thousand colours a game, different for each,
// half named by game code and half by the ROM's name: 1,500 border files a
// run of tamarell-cli --sd-root card --game-art art.
#pragma once

namespace tamarell::bench {

inline constexpr int kLibraryGames = 500;

void WriteLibraryCard();

}  // namespace tamarell::bench
