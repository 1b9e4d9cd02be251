/*
 * Keeps one table row per loader, joining its file names and folders to the function that encodes
 * its border and the one that checks a file. To encode, the frames are wrapped in a LoaderBorder,
 * a palette is chosen if the row asks for one, and the row's adapter hands its encoder the part it
 * needs. To judge a file, its size is checked before it is loaded, cartridge images are set apart,
 * and each row's checker runs, with the loaders suggested by name and folder marked. The same rows
 * give the path on the card.
 */
#include "targets/LoaderTargets.h"

#include "builder/CartridgeHeader.h"
#include "files/AsciiCase.h"
#include "files/Exception.h"
#include "files/InputFile.h"
#include "pictures/PngDecoder.h"
#include "pictures/TileFileDecoder.h"
#include "targets/AkmenuBorder.h"
#include "targets/ExpLoaderBorder.h"
#include "targets/GbaRunner2Border.h"
#include "targets/GbaRunner3Border.h"
#include "targets/LoaderRules.h"
#include "targets/OpenAgbFirmBorder.h"
#include "targets/TwilightBorder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace tamarell {
namespace {

// A loader that shows the file's colours as they are takes one raster.
template <Bytes (*Encode)(const BorderRaster&)>
Bytes OneFrame(const LoaderBorder& border)
{
    // Both an empty list and a second frame are refused, so front() below has a frame to return
    // and no frame is dropped silently.
    if (border.frames.size() != 1)
        throw Exception("This loader's border file holds one frame");
    return Encode(border.frames.front());
}

// A loader that shows every frame it is given (one, or its own two).
template <Bytes (*Encode)(std::span<const BorderRaster>)>
Bytes EveryFrame(const LoaderBorder& border)
{
    // The number of frames is not checked here; the encoder gets the whole list, even an empty
    // one.
    return Encode(border.frames);
}

// A loader whose file holds a palette takes the palette and its indexes.
template <Bytes (*Encode)(const IndexedBorder&)>
Bytes Indexed(const LoaderBorder& border)
{
    // The palette is filled by PrepareLoaderBorder, and only for a row with indexedColours set and
    // at least one frame, so a call without frames ends here.
    if (!border.indexed)
        throw Exception("This loader's border file holds a palette, and none was chosen");
    return Encode(*border.indexed);
}

// A loader on a true-colour screen takes the fitted picture at that
// screen's size.
template <Bytes (*Encode)(std::span<const TColor>)>
Bytes TrueColour(const LoaderBorder& border)
{
    // PrepareLoaderBorder leaves the image empty, so a caller must fill it before calling encode
    // on a row that uses this adapter; EncodeLoaderBorder alone ends in this exception.
    if (!border.image)
        throw Exception("This loader's border file holds the picture in full colour, and none was made");
    return Encode(border.image->pixels);
}

// TWiLight Menu++ reads "/_nds/TWiLightMenu/gbaborders/" + GBA_BORDER of
// [SRLOADER] in its settings.ini, "default.png" when unset
// (gbapatcher/arm9/source/main.cpp: `std::string gbaBorder = "default.png"`,
// settingsini.GetString("SRLOADER", "GBA_BORDER", gbaBorder)). GBA
// ExpLoader's per-game folder is its SignDir, "/GBA_SIGN" unless
// /GBA_ExpLoader.ini names another (card/CardSettings.cpp). GBARunner2
// draws its tiles on a 256-colour background whose index 0 is transparent
// over a black backdrop (BG_PALETTE_SUB[0] = 0,
// arm9/source/gbaBoot.vram.cpp): index 0 shows black, so it holds black.
constexpr std::array<std::uint8_t, 2> kBitmapSignature{'B', 'M'};

// The order of the rows is the order of the verdict report and of the list suggested for an
// unknown extension. SuggestedLoaders finds rows by the text in .name, so a renamed row must be
// renamed there too, or a null pointer enters its list. A row whose encode is Indexed needs
// indexedColours true, or it never gets a palette. Pointers to rows stay valid for the whole run,
// and JudgeBorderFile compares them by address.
constexpr std::array kLoaderTargets{
    LoaderTarget{
        .id = LoaderId::Twilight,
        .name = "twilight",
        .loader = "TWiLight Menu++",
        .label = "TWiLight Menu++ border (default.png)",
        .setup = "a DS or DS Lite running TWiLight Menu++, which starts GBA games in the GBA slot or from the SD card",
        .defaultFile = "default.png",
        .fileSignature = kPngSignature,
        .perGame = PerGameNaming::None,
        .folder = "_nds/TWiLightMenu/gbaborders",
        .perGameFolder = "",
        .encode = EveryFrame<EncodeTwilightBorder>,
        .check = CheckTwilightBorder,
        .indexedColours = false,
        .paletteZero = PaletteZero::AnyColour,
        .halfSteps = TwilightFramesOfRungs,
    },
    LoaderTarget{
        .id = LoaderId::GbaRunner2,
        .name = "gbarunner2",
        .loader = "GBARunner2",
        .label = "GBARunner2 border (default.bin)",
        .setup = "GBARunner2, which plays GBA games from the SD card on a DSi, a 3DS or a DS flash card",
        .defaultFile = "default.bin",
        .fileBytes = kTileFileBytes,
        .perGame = PerGameNaming::GameCode,
        .folder = "_gba/frames",
        .perGameFolder = "_gba/frames",
        .encode = Indexed<EncodeTileFileBorder>,
        .check = CheckGbaRunner2Border,
        .indexedColours = true,
        .paletteZero = PaletteZero::Black,
    },
    LoaderTarget{
        .id = LoaderId::GbaRunner3,
        .name = "gbarunner3",
        .loader = "GBARunner3",
        .label = "GBARunner3 border (border.bmp)",
        .setup = "GBARunner3, which plays GBA games from the SD card on a DSi, a 3DS or a DS flash card",
        .defaultFile = "border.bmp",
        .fileSignature = kBitmapSignature,
        .perGame = PerGameNaming::GameCode,
        .folder = "_gba",
        .perGameFolder = "_gba/borders",
        .encode = Indexed<EncodePaletteBitmapBorder>,
        .check = CheckGbaRunner3Border,
        .indexedColours = true,
    },
    LoaderTarget{
        .id = LoaderId::ExpLoader,
        .name = "exploader",
        .loader = "GBA ExpLoader",
        .label = "GBA ExpLoader border (gbaframe.bmp)",
        .setup = "a DS or DS Lite with GBA ExpLoader and a GBA-slot expansion cartridge that it loads games into",
        .defaultFile = "gbaframe.bmp",
        .fileSignature = kBitmapSignature,
        .perGame = PerGameNaming::RomName,
        .folder = "",
        .perGameFolder = "GBA_SIGN",
        .encode = OneFrame<EncodeTrueColourBitmapBorder>,
        .check = CheckExpLoaderBorder,
        .indexedColours = false,
    },
    LoaderTarget{
        .id = LoaderId::Akmenu,
        .name = "akmenu",
        .loader = "AKMenu-Next",
        .label = "AKMenu-Next border (gbaframe.bmp in its theme)",
        .setup = "a DS or DS Lite flash card running AKMenu-Next, which starts GBA games in the GBA slot",
        .defaultFile = "gbaframe.bmp",
        .fileSignature = kBitmapSignature,
        .perGame = PerGameNaming::None,
        .folder = "_nds/akmenunext/ui/{theme}",
        .perGameFolder = "",
        .encode = OneFrame<EncodeX1r5g5b5BitmapBorder>,
        .check = CheckAkmenuBorder,
        .indexedColours = false,
    },
    // Its work folder is /3ds/open_agb_firm (source/arm11/open_agb_firm.c:
    // OAF_WORK_DIR "sdmc:/3ds/open_agb_firm"), and it reads the border from
    // there for every game.
    LoaderTarget{
        .id = LoaderId::OpenAgbFirm,
        .name = "open_agb_firm",
        .loader = "open_agb_firm",
        .label = "open_agb_firm border (border.bgr)",
        .setup = "a 3DS running open_agb_firm, which plays GBA games on its own GBA hardware",
        .showsBordersWith = "scaler=none in [video] of config.ini",
        .defaultFile = kOpenAgbFirmBorderFile,
        .fileBytes = kBgrFrameBytes,
        .screen = &kTopScreen3ds,
        .perGame = PerGameNaming::None,
        .folder = "3ds/open_agb_firm",
        .perGameFolder = "",
        .encode = TrueColour<EncodeOpenAgbFirmBorder>,
        .check = CheckOpenAgbFirmBorder,
        .indexedColours = false,
    },
};

constexpr std::string_view kThemeField = "{theme}";

// A GBA cartridge header's fixed byte at 0xB2.
constexpr std::size_t kFixedByteOffset = 0xB2;
constexpr std::uint8_t kFixedByte = 0x96;

// Whether the bytes are a GBA cartridge image: a whole header with its fixed
// byte and a complement check that matches.
bool IsCartridgeImage(std::span<const std::uint8_t> bytes)
{
    // The length is tested first, so the fixed byte is read only from a whole header.
    if (bytes.size() < kMinimumCartridgeBytes || bytes[kFixedByteOffset] != kFixedByte)
        return false;
    // The sum runs from the title up to, but not including, the complement byte that it is
    // compared with.
    return bytes[kComplementOffset] == ComplementCheck(bytes.subspan(kTitleOffset, kComplementOffset - kTitleOffset));
}

// The file's bits per pixel when it is a bitmap, else 0.
unsigned BitmapDepth(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t kBitCountOffset = 0x1C;
    if (bytes.size() < kBitCountOffset + 2 || bytes[0] != 'B' || bytes[1] != 'M')
        return 0;
    // The depth is stored low byte first: 10 00 gives 0x10 | 0x00 << 8 = 16, and 18 00 gives 24.
    return static_cast<unsigned>(bytes[kBitCountOffset] | bytes[kBitCountOffset + 1] << 8);
}

}  // namespace

// ---- The table --------------------------------------------------------------

std::span<const LoaderTarget> LoaderTargets() { return kLoaderTargets; }

// Only the first frame is given a palette, though all frames stay in the result. With no frames
// the palette stays empty and nothing is raised until encoding.
LoaderBorder PrepareLoaderBorder(const LoaderTarget& target, std::vector<BorderRaster> frames, PaletteRemap remap)
{
    LoaderBorder border{std::move(frames), std::nullopt, std::nullopt};
    if (target.indexedColours && !border.frames.empty())
        border.indexed = QuantizeBorder(border.frames.front(), remap, target.paletteZero);
    return border;
}

// With a palette, the colours come back from the indexes rather than from the frames, so a preview
// shows what the palette could not keep. The result is then a single frame, however many were
// given.
std::vector<BorderRaster> ShownFrames(const LoaderBorder& border)
{
    if (border.indexed)
        return {PaletteColours(*border.indexed)};
    return border.frames;
}

Bytes EncodeLoaderBorder(const LoaderTarget& target, std::vector<BorderRaster> frames, PaletteRemap remap)
{
    return target.encode(PrepareLoaderBorder(target, std::move(frames), remap));
}

// The match is exact and case-sensitive; an unknown name gives a null pointer, which the caller
// must test for.
const LoaderTarget* FindLoaderTarget(std::string_view name)
{
    for (const LoaderTarget& target : kLoaderTargets) {
        if (target.name == name)
            return &target;
    }
    return nullptr;
}

// The extension decides first, and the contents matter only for a file called gbaframe.bmp. For
// other bitmaps the folder is asked before the name, so a gbaframe.bmp under _gba is taken for
// GBARunner3 whatever its depth.
std::vector<const LoaderTarget*> SuggestedLoaders(const std::filesystem::path& file,
                                                  std::span<const std::uint8_t> bytes)
{
    const std::string extension = AsciiLower(file.extension().string());
    const std::string name = AsciiLower(file.filename().string());
    // Without a current directory (deleted under us, or none in a browser)
    // the name's own folders are all there is to go by.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error)
        absolute = file;
    // The slashes at both ends let a search such as "/_gba/" match whole folder names only:
    // "/sd/_gba" becomes "//sd/_gba/" and matches, while a folder "my_gba" does not.
    const std::string place = "/" + AsciiLower(absolute.parent_path().generic_string()) + "/";
    auto only = [](std::string_view target) { return std::vector{FindLoaderTarget(target)}; };
    if (extension == ".png")
        return only("twilight");
    if (extension == ".bin")
        return only("gbarunner2");
    if (extension == "." + std::string(kBgrFrameExtension))
        return only("open_agb_firm");
    if (extension == ".bmp") {
        if (place.find("/_gba/") != std::string::npos || name == "border.bmp")
            return only("gbarunner3");
        if (place.find("/akmenunext/") != std::string::npos || place.find("/ui/") != std::string::npos)
            return only("akmenu");
        if (name == "gbaframe.bmp") {
            // Both GBA ExpLoader and AKMenu-Next read gbaframe.bmp; only
            // AKMenu-Next reads 16 bits a pixel (ExpLoader refuses them).
            constexpr unsigned kAkmenuDepth = 16;
            // Bytes that are no bitmap have depth 0 and so point to GBA ExpLoader, as 24 does.
            return only(BitmapDepth(bytes) == kAkmenuDepth ? "akmenu" : "exploader");
        }
        // Neither name nor folder tells the bitmap loaders apart here, so all three are suggested
        // and one that shows the file is enough for it to fit.
        return {FindLoaderTarget("gbarunner3"), FindLoaderTarget("exploader"), FindLoaderTarget("akmenu")};
    }
    std::vector<const LoaderTarget*> all;
    for (const LoaderTarget& target : kLoaderTargets)
        all.push_back(&target);
    return all;
}

// A cartridge image returns early, before any loader's checker runs. Otherwise every loader is
// tried, including those the name does not point to, so the report also tells which other loader
// would show the file.
BorderFileVerdict JudgeBorderFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                  const PictureDecoders& decoders)
{
    BorderFileVerdict verdict;
    if (IsCartridgeImage(bytes)) {
        const std::string code(bytes.begin() + kGameCodeOffset, bytes.begin() + kGameCodeOffset + 4);
        std::string printable;
        // The cast matters: isprint is undefined for a negative value, which a plain char past
        // ASCII can be.
        for (char c : code)
            printable += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
        verdict.report = DisplayName(file) + ": a GBA cartridge image (game code " + printable +
                         "), not a loader's border file: it goes on a flash cartridge in the GBA slot\n";
        verdict.cartridgeImage = true;
        return verdict;
    }
    const std::vector<const LoaderTarget*> suggested = SuggestedLoaders(file, bytes);
    verdict.report = DisplayName(file) + ":\n";
    for (const LoaderTarget& target : kLoaderTargets) {
        const bool expected = std::find(suggested.begin(), suggested.end(), &target) != suggested.end();
        const std::optional<std::string> broken = target.check(bytes, decoders);
        // Only a suggested loader can make the file fit: a .png that GBARunner2 alone accepted
        // would be reported as shown by it, yet would not fit.
        verdict.fits = verdict.fits || (expected && !broken);
        const std::string name = std::string(target.name) + " (" + std::string(target.loader) + ")";
        char line[256];
        // The column of 30 holds the longest name in the table, "open_agb_firm (open_agb_firm)"
        // with 29 characters, so the verdicts line up. snprintf cuts anything past the buffer; the
        // reason is appended afterwards as a string, so its length has no limit here.
        std::snprintf(line, sizeof line, "  %s %-30s ", expected ? "*" : " ", name.c_str());
        verdict.report += line + (broken ? "does not show it: " + *broken : std::string("shows it")) + "\n";
    }
    verdict.report += "(* the loaders its name and folder point to)\n";
    return verdict;
}

void CheckBorderFileSize(const std::filesystem::path& file, std::uint64_t size)
{
    CheckWholeFileSize(file, size, kMaxBorderFileBytes);
    // A tile file must have exactly its one length, while a .bgr file is refused below only when
    // too long; a shorter one passes this function.
    if (AsciiLower(file.extension().string()) == "." + std::string(kTileFileExtension) && size != kTileFileBytes)
        throw Exception(TileFileLengthRefusal(DisplayName(file)));
    if (AsciiLower(file.extension().string()) == "." + std::string(kBgrFrameExtension) && size > kBgrFrameBytes)
        throw Exception(DisplayName(file) + ": Frame buffer file is not valid (it is " + Count(static_cast<std::size_t>(size)) +
                        " bytes, not " + Count(kBgrFrameBytes) + ")");
}

// The size is checked before any buffer is made, so a refused file costs no memory. For a
// cartridge image the result is only its first kMinimumCartridgeBytes, which is still enough for
// JudgeBorderFile to recognise it; other files are returned whole.
Bytes ReadBorderFile(const std::filesystem::path& file)
{
    const TInputFile input(file);
    CheckBorderFileSize(file, input.Size());
    Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(input.Size(), kMinimumCartridgeBytes)));
    input.ReadAt(0, head);
    if (IsCartridgeImage(head))
        return head;
    // The second read starts again at 0, since the buffer is new and does not take over the head.
    Bytes bytes(static_cast<std::size_t>(input.Size()));
    input.ReadAt(0, bytes);
    return bytes;
}

// Only the table's shared folder is looked at, not the per-game folder or one named by the card's
// settings.
bool NeedsTheme(const LoaderTarget& target) { return target.folder.find(kThemeField) != std::string_view::npos; }

// Without a card root the result is a bare file name, and the card's choices are ignored. With
// one, GBARunner3 and the stem "ABCE" give _gba/borders/ABCE.bmp under the root, and no stem gives
// _gba/border.bmp.
std::filesystem::path LoaderFilePath(const LoaderTarget& target, const std::optional<std::string>& gameStem,
                                     const std::optional<std::filesystem::path>& sdRoot, const CardChoices& card)
{
    const std::string extension = std::filesystem::path(std::string(target.defaultFile)).extension().string();
    // The extension is appended rather than replaced, so a stem with a dot stays whole: "Game 1.1"
    // becomes "Game 1.1.bmp".
    std::string file = gameStem ? *gameStem + extension : std::string(target.defaultFile);
    if (!sdRoot)
        return file;
    // The card's own default name gives way to a game's stem, just as its per-game folder below
    // counts only when there is one.
    if (!gameStem && card.defaultFile)
        file = *card.defaultFile;
    std::string folder(gameStem ? target.perGameFolder : target.folder);
    if (gameStem && card.perGameFolder)
        folder = *card.perGameFolder;
    // This runs after the card's folder is chosen, so the field is filled in there too; only its
    // first occurrence is replaced.
    if (const std::size_t at = folder.find(kThemeField); at != std::string::npos)
        folder.replace(at, kThemeField.size(), card.theme);
    // The folder and file must be relative, because joining an absolute path with / drops the root
    // before it. An empty folder, as GBA ExpLoader has for its shared border, puts the file
    // directly in the root.
    return folder.empty() ? *sdRoot / file : *sdRoot / folder / file;
}

}  // namespace tamarell
