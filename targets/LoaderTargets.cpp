#include "targets/LoaderTargets.h"

#include "platform/Exception.h"
#include "platform/PngDecoder.h"
#include "platform/PngWriter.h"
#include "platform/TileFileDecoder.h"
#include "targets/BorderPalette.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace tamarell {
namespace {

constexpr std::uint16_t kOpaqueBit = 0x8000;

unsigned Channel(std::uint16_t word, int shift) { return word >> shift & 0x1F; }
// The 8-bit value whose low 3 bits are zero: every loader that reads 8-bit
// channels drops (or carries) exactly those bits.
std::uint8_t Stored(unsigned v) { return static_cast<std::uint8_t>(v << 3); }

// ---- Bitmap layout ----------------------------------------------------------

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
// The palette of an 8-bit bitmap lies right after the 40-byte header; the
// loaders read it there whatever the header says.
constexpr std::size_t kPaletteOffset = kFileHeaderBytes + kInfoHeaderBytes;  // 0x36
constexpr std::size_t kSignatureOffset = 0x00;
constexpr std::size_t kFileSizeOffset = 0x02;
constexpr std::size_t kPixelOffsetOffset = 0x0A;
constexpr std::size_t kHeaderSizeOffset = 0x0E;
constexpr std::size_t kWidthOffset = 0x12;
constexpr std::size_t kHeightOffset = 0x16;
constexpr std::size_t kPlanesOffset = 0x1A;
constexpr std::size_t kBitCountOffset = 0x1C;
constexpr std::size_t kCompressionOffset = 0x1E;
constexpr std::size_t kImageSizeOffset = 0x22;
constexpr std::size_t kColoursUsedOffset = 0x2E;
constexpr std::uint32_t kNoCompression = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::size_t kBitFieldMasksBytes = 12;

void Put16(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    Put16(bytes, offset, value & 0xFFFF);
    Put16(bytes, offset + 2, value >> 16);
}

std::uint32_t Get16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return bytes[offset] | static_cast<std::uint32_t>(bytes[offset + 1]) << 8;
}

std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return Get16(bytes, offset) | Get16(bytes, offset + 2) << 16;
}

// A 256 x 192 bitmap with rows bottom-up; `fill` writes row y (from the top)
// into its `stride` bytes.
template <typename Fill>
Bytes MakeBitmap(int bitCount, std::size_t paletteColours, Fill fill)
{
    const std::size_t stride = static_cast<std::size_t>(kRasterWidth) * bitCount / 8;  // a multiple of 4
    const std::size_t pixelOffset = kPaletteOffset + paletteColours * 4;
    const std::size_t pixelBytes = stride * kRasterHeight;
    Bytes bytes(pixelOffset + pixelBytes, 0);
    bytes[kSignatureOffset] = 'B';
    bytes[kSignatureOffset + 1] = 'M';
    Put32(bytes, kFileSizeOffset, static_cast<std::uint32_t>(bytes.size()));
    Put32(bytes, kPixelOffsetOffset, static_cast<std::uint32_t>(pixelOffset));
    Put32(bytes, kHeaderSizeOffset, kInfoHeaderBytes);
    Put32(bytes, kWidthOffset, kRasterWidth);
    Put32(bytes, kHeightOffset, kRasterHeight);
    Put16(bytes, kPlanesOffset, 1);
    Put16(bytes, kBitCountOffset, static_cast<std::uint32_t>(bitCount));
    Put32(bytes, kCompressionOffset, kNoCompression);
    Put32(bytes, kImageSizeOffset, static_cast<std::uint32_t>(pixelBytes));
    Put32(bytes, kColoursUsedOffset, static_cast<std::uint32_t>(paletteColours));
    for (int y = 0; y < kRasterHeight; ++y)
        fill(y, bytes.data() + pixelOffset + static_cast<std::size_t>(kRasterHeight - 1 - y) * stride);
    return bytes;
}

std::uint16_t At(const BorderRaster& raster, int x, int y)
{
    return raster[static_cast<std::size_t>(y) * kRasterWidth + x];
}

// ---- Checks -----------------------------------------------------------------

using Verdict = std::optional<std::string>;

Verdict Broken(std::string rule, std::string what) { return rule + ": " + what; }

std::string Count(std::size_t n)
{
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

struct BitmapFields {
    std::uint32_t pixelOffset;
    std::uint32_t headerBytes;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t planes;
    std::uint32_t bitCount;
    std::uint32_t compression;
};

// The fields every bitmap loader reads, or what keeps a file from being a
// bitmap at all.
Verdict ReadBitmapFields(std::span<const std::uint8_t> file, BitmapFields& fields)
{
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        return Broken("signature", "not a bitmap (no \"BM\")");
    if (file.size() < kPaletteOffset)
        return Broken("file size", Count(file.size()) + " bytes, shorter than a bitmap's headers");
    fields.pixelOffset = Get32(file, kPixelOffsetOffset);
    fields.headerBytes = Get32(file, kHeaderSizeOffset);
    fields.width = static_cast<std::int32_t>(Get32(file, kWidthOffset));
    fields.height = static_cast<std::int32_t>(Get32(file, kHeightOffset));
    fields.planes = Get16(file, kPlanesOffset);
    fields.bitCount = Get16(file, kBitCountOffset);
    fields.compression = Get32(file, kCompressionOffset);
    return std::nullopt;
}

Verdict PixelsInFile(std::span<const std::uint8_t> file, const BitmapFields& f)
{
    // Each factor is bounded by the file's size before they are multiplied,
    // so that a header claiming 2^31 columns cannot wrap the product.
    const std::uint64_t stride = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(f.width)) * f.bitCount + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint32_t>(f.height);
    const std::uint64_t end = stride > file.size() || rows > file.size() ? std::uint64_t{1} << 63
                                                                         : f.pixelOffset + stride * rows;
    if (end > file.size())
        return Broken("file size", Count(file.size()) + " bytes, too short for the pixels its header describes" +
                                       (end < (std::uint64_t{1} << 63) ? " (they end at " + Count(end) + ")" : ""));
    return std::nullopt;
}

Verdict ExactSize(const BitmapFields& f)
{
    if (f.height < 0)
        return Broken("row order", "height " + std::to_string(f.height) + " is negative (rows top-down)");
    if (f.width != kRasterWidth || f.height != kRasterHeight)
        return Broken("size", std::to_string(f.width) + " x " + std::to_string(f.height) + ", not 256 x 192");
    return std::nullopt;
}

Verdict PaletteAtFixedOffset(std::span<const std::uint8_t> file, const BitmapFields& f)
{
    if (f.headerBytes != kInfoHeaderBytes)
        return Broken("header size", std::to_string(f.headerBytes) +
                                         " bytes, not 40 (the palette is read at 0x36 whatever it says)");
    if (file.size() < kPaletteOffset + kPaletteColours * 4)
        return Broken("file size", Count(file.size()) + " bytes, too short for the 256-colour palette");
    return std::nullopt;
}

Verdict CheckTwilight(std::span<const std::uint8_t> file)
{
    const std::optional<PngHeaderSize> size = ReadPngHeaderSize(file);
    if (!size)
        return Broken("signature", "not a PNG picture");
    if (size->width != kRasterWidth || size->height != kRasterHeight)
        return Broken("size", std::to_string(size->width) + " x " + std::to_string(size->height) + ", not 256 x 192");
    if (file.size() > kTwilightMaxFileBytes)
        return Broken("file size", Count(file.size()) + " bytes, more than the " + Count(kTwilightMaxFileBytes) +
                                       " the menu reads (the rest is cut)");
    try {
        DecodePng(file);
    } catch (const std::exception&) {
        return Broken("contents", "the PNG picture does not decode");
    }
    return std::nullopt;
}

Verdict CheckTileFile(std::span<const std::uint8_t> file)
{
    if (file.size() != kTileFileBytes)
        return Broken("file size", Count(file.size()) + " bytes, not " + Count(kTileFileBytes));
    for (int cellY = 0; cellY < kRasterHeight / kTileSide; ++cellY) {
        for (int cellX = 0; cellX < kTileMapSide; ++cellX) {
            if (!InBorderStrips(cellX * kTileSide, cellY * kTileSide))
                continue;
            const std::uint32_t tile =
                Get16(file, kTileMapOffset + 2 * static_cast<std::size_t>(cellY * kTileMapSide + cellX)) & kMapTileMask;
            if (tile >= kTileFileTiles)
                return Broken("map", "the border cell at column " + std::to_string(cellX) + ", row " +
                                         std::to_string(cellY) + " names tile " + std::to_string(tile) +
                                         ", past the file's 168");
        }
    }
    return std::nullopt;
}

Verdict CheckGbaRunner3(std::span<const std::uint8_t> file)
{
    BitmapFields f{};
    if (Verdict broken = ReadBitmapFields(file, f))
        return broken;
    if (Verdict broken = ExactSize(f))
        return broken;
    if (f.bitCount != 8)
        return Broken("depth", std::to_string(f.bitCount) + " bits per pixel, not 8");
    if (f.compression != kNoCompression)
        return Broken("compression", std::to_string(f.compression) + ", not 0");
    if (Verdict broken = PaletteAtFixedOffset(file, f))
        return broken;
    return PixelsInFile(file, f);
}

Verdict CheckExpLoader(std::span<const std::uint8_t> file)
{
    BitmapFields f{};
    if (Verdict broken = ReadBitmapFields(file, f))
        return broken;
    if (f.height < 0)
        return Broken("row order", "height " + std::to_string(f.height) + " is negative (rows top-down)");
    if (f.width < kRasterWidth || f.height < kRasterHeight)
        return Broken("size", std::to_string(f.width) + " x " + std::to_string(f.height) +
                                  ", smaller than 256 x 192");
    if (f.bitCount != 8 && f.bitCount != 24)
        return Broken("depth", std::to_string(f.bitCount) + " bits per pixel, not 8 or 24");
    if (f.compression != kNoCompression)
        return Broken("compression", std::to_string(f.compression) + ", not 0");
    if (f.planes != 1)
        return Broken("planes", std::to_string(f.planes) + ", not 1");
    if (f.bitCount == 8) {
        if (Verdict broken = PaletteAtFixedOffset(file, f))
            return broken;
    } else if (f.headerBytes < kInfoHeaderBytes) {
        return Broken("header size", std::to_string(f.headerBytes) + " bytes, not 40 or more");
    }
    return PixelsInFile(file, f);
}

Verdict CheckAkmenu(std::span<const std::uint8_t> file)
{
    BitmapFields f{};
    if (Verdict broken = ReadBitmapFields(file, f))
        return broken;
    if (Verdict broken = ExactSize(f))
        return broken;
    if (f.bitCount != 16)
        return Broken("depth", std::to_string(f.bitCount) + " bits per pixel, not 16 (shown as garbage)");
    // The menu takes the words as X1R5G5B5 whatever the header says; bit
    // fields that say the same are as good as none.
    constexpr std::uint32_t kMasks555[] = {0x7C00, 0x03E0, 0x001F};
    const bool masks555 = f.compression == kBitFields && f.headerBytes >= kInfoHeaderBytes &&
                          file.size() >= kPaletteOffset + kBitFieldMasksBytes &&
                          Get32(file, kPaletteOffset) == kMasks555[0] && Get32(file, kPaletteOffset + 4) == kMasks555[1] &&
                          Get32(file, kPaletteOffset + 8) == kMasks555[2];
    if (f.compression != kNoCompression && !masks555)
        return Broken("compression", std::to_string(f.compression) + ", not 0 (X1R5G5B5)");
    return PixelsInFile(file, f);
}

// name, program, page label, default file, per-game naming, folder, per-game
// folder, encoder, checker, whether the file holds a palette.
constexpr std::array kLoaderTargets{
    LoaderTarget{"twilight", "TWiLight Menu++", "TWiLight Menu++ border", "border.png", PerGameNaming::None,
                 "_nds/TWiLightMenu/gbaborders", "", EncodeTwilightBorder, CheckTwilight, false},
    LoaderTarget{"gbarunner2", "GBARunner2", "GBARunner2 border", "default.bin", PerGameNaming::GameCode,
                 "_gba/frames", "_gba/frames", EncodeTileFileBorder, CheckTileFile, true},
    LoaderTarget{"gbarunner3", "GBARunner3", "GBARunner3 border", "border.bmp", PerGameNaming::GameCode, "_gba",
                 "_gba/borders", EncodePaletteBitmapBorder, CheckGbaRunner3, true},
    LoaderTarget{"exploader", "GBA ExpLoader", "GBA ExpLoader border", "gbaframe.bmp", PerGameNaming::RomName, "",
                 "", EncodeTrueColourBitmapBorder, CheckExpLoader, false},
    LoaderTarget{"akmenu", "AKMenu-Next", "AKMenu-Next border", "gbaframe.bmp", PerGameNaming::None,
                 "_nds/akmenunext/ui/{theme}", "", EncodeX1r5g5b5BitmapBorder, CheckAkmenu, false},
};

constexpr std::string_view kThemeField = "{theme}";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// ---- Encoders ---------------------------------------------------------------

Bytes EncodeTwilightBorder(const BorderRaster& raster, PaletteRemap)
{
    RgbPicture picture;
    picture.width = kRasterWidth;
    picture.height = kRasterHeight;
    picture.rgb.reserve(raster.size() * 3);
    for (std::uint16_t word : raster) {
        picture.rgb.push_back(Stored(Channel(word, 0)));
        picture.rgb.push_back(Stored(Channel(word, 5)));
        picture.rgb.push_back(Stored(Channel(word, 10)));
    }
    return EncodePng(picture);
}

Bytes EncodeTileFileBorder(const BorderRaster& raster, PaletteRemap remap)
{
    const IndexedBorder indexed = QuantizeBorder(raster, remap);
    Bytes bytes(kTileFileBytes, 0);
    for (std::size_t i = 0; i < kTilePaletteColours; ++i)
        Put16(bytes, kTilePaletteOffset + 2 * i, indexed.palette[i]);
    std::size_t tile = 0;
    for (int cellY = 0; cellY < kRasterHeight / kTileSide; ++cellY) {
        for (int cellX = 0; cellX < kTileMapSide; ++cellX) {
            if (!InBorderStrips(cellX * kTileSide, cellY * kTileSide))
                continue;
            Put16(bytes, kTileMapOffset + 2 * static_cast<std::size_t>(cellY * kTileMapSide + cellX),
                  static_cast<std::uint32_t>(tile));
            for (int y = 0; y < kTileSide; ++y) {
                for (int x = 0; x < kTileSide; ++x) {
                    const std::size_t pixel =
                        static_cast<std::size_t>(cellY * kTileSide + y) * kRasterWidth + cellX * kTileSide + x;
                    bytes[kTileDataOffset + tile * kTileBytes + static_cast<std::size_t>(y * kTileSide + x)] =
                        indexed.indexes[pixel];
                }
            }
            ++tile;
        }
    }
    return bytes;
}

Bytes EncodePaletteBitmapBorder(const BorderRaster& raster, PaletteRemap remap)
{
    const IndexedBorder indexed = QuantizeBorder(raster, remap);
    Bytes bytes = MakeBitmap(8, kPaletteColours, [&](int y, std::uint8_t* row) {
        std::copy_n(indexed.indexes.begin() + static_cast<std::ptrdiff_t>(y) * kRasterWidth, kRasterWidth, row);
    });
    for (std::size_t i = 0; i < kPaletteColours; ++i) {
        const std::uint16_t word = indexed.palette[i];
        std::uint8_t* entry = bytes.data() + kPaletteOffset + 4 * i;
        entry[0] = Stored(Channel(word, 10));
        entry[1] = Stored(Channel(word, 5));
        entry[2] = Stored(Channel(word, 0));
    }
    return bytes;
}

Bytes EncodeTrueColourBitmapBorder(const BorderRaster& raster, PaletteRemap)
{
    return MakeBitmap(24, 0, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < kRasterWidth; ++x) {
            const std::uint16_t word = At(raster, x, y);
            row[3 * x] = Stored(Channel(word, 10));
            row[3 * x + 1] = Stored(Channel(word, 5));
            row[3 * x + 2] = Stored(Channel(word, 0));
        }
    });
}

Bytes EncodeX1r5g5b5BitmapBorder(const BorderRaster& raster, PaletteRemap)
{
    // The X1R5G5B5 word is the console's own colour word: red and blue
    // trade places.
    return MakeBitmap(16, 0, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < kRasterWidth; ++x) {
            const std::uint16_t word = At(raster, x, y);
            std::uint16_t stored = static_cast<std::uint16_t>(Channel(word, 0) << 10 | Channel(word, 5) << 5 |
                                                              Channel(word, 10));
            if (stored != 0)
                stored |= kOpaqueBit;
            row[2 * x] = static_cast<std::uint8_t>(stored);
            row[2 * x + 1] = static_cast<std::uint8_t>(stored >> 8);
        }
    });
}

// ---- The table --------------------------------------------------------------

std::span<const LoaderTarget> LoaderTargets() { return kLoaderTargets; }

const LoaderTarget* FindLoaderTarget(std::string_view name)
{
    for (const LoaderTarget& target : kLoaderTargets) {
        if (target.name == name)
            return &target;
    }
    return nullptr;
}

std::vector<const LoaderTarget*> SuggestedLoaders(const std::filesystem::path& file)
{
    const std::string extension = Lower(file.extension().string());
    const std::string name = Lower(file.filename().string());
    // Without a current directory (deleted under us, or none in a browser)
    // the name's own folders are all there is to go by.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error)
        absolute = file;
    const std::string place = "/" + Lower(absolute.parent_path().generic_string()) + "/";
    auto only = [](std::string_view target) { return std::vector{FindLoaderTarget(target)}; };
    if (extension == ".png")
        return only("twilight");
    if (extension == ".bin")
        return only("gbarunner2");
    if (extension == ".bmp") {
        if (place.find("/_gba/") != std::string::npos || name == "border.bmp")
            return only("gbarunner3");
        if (place.find("/akmenunext/") != std::string::npos || place.find("/ui/") != std::string::npos)
            return only("akmenu");
        if (name == "gbaframe.bmp")
            return only("exploader");
        return {FindLoaderTarget("gbarunner3"), FindLoaderTarget("exploader"), FindLoaderTarget("akmenu")};
    }
    std::vector<const LoaderTarget*> all;
    for (const LoaderTarget& target : kLoaderTargets)
        all.push_back(&target);
    return all;
}

BorderFileVerdict JudgeBorderFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    const std::vector<const LoaderTarget*> suggested = SuggestedLoaders(file);
    BorderFileVerdict verdict;
    verdict.report = DisplayName(file) + ":\n";
    for (const LoaderTarget& target : kLoaderTargets) {
        const bool expected = std::find(suggested.begin(), suggested.end(), &target) != suggested.end();
        const std::optional<std::string> broken = target.check(bytes);
        verdict.fits = verdict.fits || (expected && !broken);
        const std::string name = std::string(target.name) + " (" + std::string(target.loader) + ")";
        char line[256];
        std::snprintf(line, sizeof line, "  %s %-30s ", expected ? "*" : " ", name.c_str());
        verdict.report += line + (broken ? "does not show it: " + *broken : std::string("shows it")) + "\n";
    }
    verdict.report += "(* the loaders its name and folder point to)\n";
    return verdict;
}

bool NeedsTheme(const LoaderTarget& target) { return target.folder.find(kThemeField) != std::string_view::npos; }

std::filesystem::path LoaderFilePath(const LoaderTarget& target, const std::optional<std::string>& gameStem,
                                     const std::optional<std::filesystem::path>& sdRoot, std::string_view theme)
{
    const std::string extension = std::filesystem::path(std::string(target.defaultFile)).extension().string();
    const std::string file = gameStem ? *gameStem + extension : std::string(target.defaultFile);
    if (!sdRoot)
        return file;
    std::string folder(gameStem ? target.perGameFolder : target.folder);
    if (const std::size_t at = folder.find(kThemeField); at != std::string::npos)
        folder.replace(at, kThemeField.size(), theme);
    return folder.empty() ? *sdRoot / file : *sdRoot / folder / file;
}

}  // namespace tamarell
