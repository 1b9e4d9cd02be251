// Border files for the DS programs that run GBA games: each loader's own
// format, file name and SD-card folder, as one table. A new loader is one row
// of kLoaderTargets in LoaderTargets.cpp and a file of its own beside the
// others (TwilightBorder.h and so on): a pure encoder from the raster to
// bytes and a checker of that loader's rules.
#pragma once

#include "files/FileRoutines.h"
#include "pictures/PictureDecoders.h"
#include "raster/BorderRaster.h"
#include "raster/Dither.h"
#include "raster/Screen.h"
#include "targets/BorderPalette.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamarell {

// How a loader that keeps one border per game names the file.
enum class PerGameNaming {
    None,      // one border for every game
    GameCode,  // the 4-character game code of the ROM's header
    RomName,   // the ROM's file name with .bmp for its extension
};

// The loader's rules that `file` breaks, as "rule: what is wrong", or
// nothing when the loader shows it.
// `decoders` decode a picture the file holds (PictureDecoders.h).
using BorderChecker = std::optional<std::string> (*)(std::span<const std::uint8_t> file,
                                                     const PictureDecoders& decoders);
// A border as a loader's encoder takes it: the frames the loader shows (one,
// or the two of a loader that makes two frames of its own) and, for a loader
// whose file holds a palette, the palette and indexes chosen for them. The
// palette is chosen once (PrepareLoaderBorder), so the file, the preview and
// the figures all show the same colours.
// A loader on a true-colour screen (open_agb_firm's) takes the fitted
// picture at its screen's size instead, and no frames.
struct LoaderBorder {
    std::vector<BorderRaster> frames;
    std::optional<IndexedBorder> indexed;
    std::optional<ScreenImage> image;
};
using BorderEncoder = Bytes (*)(const LoaderBorder& border);
// The frames a loader that makes two frames of its own shows for half-step
// rungs (HalfStepRungs).
using HalfStepSplitter = TwoFrames (*)(std::span<const std::uint8_t> rungs);

// Which loader a target is: what tables beside this one (the card's rules
// in card/CardSettings.cpp) key their rows by, never the target's word.
enum class LoaderId {
    Twilight,
    GbaRunner2,
    GbaRunner3,
    ExpLoader,
    Akmenu,
    OpenAgbFirm,
};

struct LoaderTarget {
    LoaderId id;
    std::string_view name;         // --target's word
    std::string_view loader;       // the program, as users call it
    std::string_view label;        // the web page's name for its file
    std::string_view setup;        // the consoles and setup it is for, in words
    // The setting it shows borders with, when its own settings hide them
    // out of the box ("scaler=none in [video] of config.ini"); empty for a
    // loader that shows them as it comes.
    std::string_view showsBordersWith = "";
    std::string_view defaultFile;  // the file the loader reads for every game
    // How a file in its place on a card is known for one of its borders,
    // which a run may replace: what the file starts with, and its length
    // (0: any length).
    std::span<const std::uint8_t> fileSignature = {};
    std::uint64_t fileBytes = 0;
    // The screen it shows the border on: its size, the game's place, its colour.
    const Screen* screen = &kDsScreen;
    PerGameNaming perGame;
    // Folders under the SD card's root, with "/" between names; "{theme}"
    // stands for the menu theme's folder.
    std::string_view folder;
    std::string_view perGameFolder;
    BorderEncoder encode;
    BorderChecker check;
    // The file holds a palette of at most 256 colours (QuantizeBorder).
    bool indexedColours;
    // What its palette's entry 0 may hold.
    PaletteZero paletteZero = PaletteZero::AnyColour;
    // For a loader that shows every border as two frames of its own, made
    // from finer levels than its frames have: how it splits them. nullptr
    // for a loader that shows the file's colours as one frame.
    HalfStepSplitter halfSteps = nullptr;
};

// `frames` made ready for `target`'s encoder: its palette chosen from the
// first frame (QuantizeBorder with `remap` and the target's palette zero)
// when its file holds one. (A true-colour target's border is its image:
// LoaderBorder{.image = ...}.)
LoaderBorder PrepareLoaderBorder(const LoaderTarget& target, std::vector<BorderRaster> frames,
                                 PaletteRemap remap = PaletteRemap::Nearest);

// What the loader shows of `border`: the palette's colours, or the frames;
// nothing for a true-colour target, which shows its image as it is.
std::vector<BorderRaster> ShownFrames(const LoaderBorder& border);

// The file `target` reads for `frames`, the palette chosen as above.
Bytes EncodeLoaderBorder(const LoaderTarget& target, std::vector<BorderRaster> frames,
                         PaletteRemap remap = PaletteRemap::Nearest);

// What an SD card's settings choose about where the loaders look (read by
// card/CardSettings.h); an empty field leaves the loader's default.
struct CardChoices {
    std::string theme;                       // the menu theme's folder, for "{theme}"
    std::optional<std::string> defaultFile;  // the file TWiLight Menu++'s settings name
    // GBA ExpLoader's folder of per-game borders, below the card's root
    // with "/" between names.
    std::optional<std::string> perGameFolder;
};

std::span<const LoaderTarget> LoaderTargets();
// The target --target names, or nullptr.
const LoaderTarget* FindLoaderTarget(std::string_view name);

// The loaders that a file's name, folder and content point to: TWiLight
// Menu++ for a PNG, GBARunner2 for a .bin, open_agb_firm for a .bgr, and for a bitmap the loader whose
// folder or file name it has (GBARunner3 under _gba/ or named border.bmp,
// AKMenu-Next under an akmenunext or ui folder; gbaframe.bmp elsewhere is
// AKMenu-Next's at 16 bits a pixel, else GBA ExpLoader's), else every
// bitmap loader.
std::vector<const LoaderTarget*> SuggestedLoaders(const std::filesystem::path& file,
                                                  std::span<const std::uint8_t> bytes);

// The file the target writes. `gameStem` is the per-game name (a game code
// or a ROM's stem), nothing for the loader's default file. Under `sdRoot` the
// file goes to the loader's folder; without it, to the current folder.
// `card` fills "{theme}" and replaces the default file's name and the
// per-game folder where the card's settings choose others.
std::filesystem::path LoaderFilePath(const LoaderTarget& target, const std::optional<std::string>& gameStem,
                                     const std::optional<std::filesystem::path>& sdRoot, const CardChoices& card);

// Border files are small; anything far larger is no border and is not read
// into memory to be checked.
inline constexpr std::size_t kMaxBorderFileBytes = std::size_t{64} << 20;

// What --check says of a border file: for each loader, whether it shows the
// file or which rule the file breaks, the loaders that its name, folder and
// content point to marked with "*". `fits` says whether one of those shows
// it. A GBA cartridge image (a whole header, fixed byte 0x96 at 0xB2 and a
// matching complement check) is said to be one, and fits no loader. A
// picture the file holds is decoded with `decoders`.
struct BorderFileVerdict {
    std::string report;  // lines ending in "\n", the first naming the file
    bool fits = false;
    // The file is a GBA cartridge image: what makes a border instead is each
    // front-end's to say.
    bool cartridgeImage = false;
};
BorderFileVerdict JudgeBorderFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                  const PictureDecoders& decoders = LibraryDecoders());

// Refuses a border file of `size` bytes before it is read to be judged: one
// over kMaxBorderFileBytes (ReadWholeFile's words), and a ".bin" of any
// length but a tile file's, since GBARunner2 alone reads that name and only
// that length ("NAME: Tile file is not valid (it is not 13312 bytes long)",
// as the picture would be refused), and a ".bgr" longer than a frame
// buffer file ("NAME: Frame buffer file is not valid (it is N bytes, not
// 288,000)"): open_agb_firm alone reads that name, and shows only the
// first 288,000 bytes. A shorter one is read and judged: it may be a
// picture renamed.
void CheckBorderFileSize(const std::filesystem::path& file, std::uint64_t size);

// What JudgeBorderFile needs of `file`, read after CheckBorderFileSize: a
// GBA cartridge image's header alone (a game may be 32 MiB), any other file
// whole. Raises what TInputFile raises.
Bytes ReadBorderFile(const std::filesystem::path& file);

// Whether the target's folder on the SD card names a menu theme.
bool NeedsTheme(const LoaderTarget& target);

}  // namespace tamarell
