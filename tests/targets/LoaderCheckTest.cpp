// Each loader's acceptance rules, as tamarell-cli --check reports them, on
// good files and subtly broken ones in the places the loaders read.
#include "pictures/BgrFrameDecoder.h"
#include "pictures/TileFileDecoder.h"
#include "targets/LoaderRules.h"
#include "targets/LoaderTargets.h"
#include "targets/TwilightBorder.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/targets/TargetFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tamarell {
namespace {

Bytes Encoded(std::string_view target)
{
    const BorderRaster raster = test::FewColourRaster();
    return EncodeLoaderBorder(*FindLoaderTarget(target), {raster});
}

Bytes With32(Bytes file, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return file;
}

Bytes With16(Bytes file, std::size_t offset, std::uint16_t value)
{
    file[offset] = static_cast<std::uint8_t>(value);
    file[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    return file;
}

Bytes Resized(Bytes file, std::size_t size)
{
    file.resize(size, 0);
    return file;
}

// A good PNG made larger than the menu's buffer by a private ancillary
// chunk after the header, which decoders skip.
Bytes PngOverTheLimit()
{
    Bytes png = Encoded("twilight");
    constexpr std::size_t kAfterHeader = 8 + 25;
    constexpr std::size_t kChunkFraming = 12;  // length, type, CRC
    const std::size_t payload = kTwilightMaxFileBytes + 1 - png.size() - kChunkFraming;
    Bytes chunk = {static_cast<std::uint8_t>(payload >> 24), static_cast<std::uint8_t>(payload >> 16),
                   static_cast<std::uint8_t>(payload >> 8), static_cast<std::uint8_t>(payload), 'p', 'r', 'V', 't'};
    chunk.resize(kChunkFraming + payload, 0);
    png.insert(png.begin() + kAfterHeader, chunk.begin(), chunk.end());
    return png;
}

struct CheckCase {
    const char* description;
    const char* file;  // where it lies: the name and folder say which loader it is for
    std::function<Bytes()> make;
    int exitCode;
    const char* expected;  // in the report
};

constexpr std::size_t kHeightOffset = 0x16;
constexpr std::size_t kWidthOffset = 0x12;
constexpr std::size_t kBitCountOffset = 0x1C;
constexpr std::size_t kCompressionOffset = 0x1E;
constexpr std::size_t kHeaderSizeOffset = 0x0E;

const CheckCase kCases[] = {
    {"TWiLight PNG", "_nds/TWiLightMenu/gbaborders/mine.png", [] { return Encoded("twilight"); }, 0,
     "* twilight (TWiLight Menu++)     shows it"},
    {"GBARunner2 tiles", "_gba/frames/default.bin", [] { return Encoded("gbarunner2"); }, 0,
     "* gbarunner2 (GBARunner2)        shows it"},
    {"GBARunner3 bitmap", "_gba/border.bmp", [] { return Encoded("gbarunner3"); }, 0,
     "* gbarunner3 (GBARunner3)        shows it"},
    {"ExpLoader bitmap", "gbaframe.bmp", [] { return Encoded("exploader"); }, 0,
     "* exploader (GBA ExpLoader)      shows it"},
    {"AKMenu-Next bitmap", "_nds/akmenunext/ui/zelda/gbaframe.bmp", [] { return Encoded("akmenu"); }, 0,
     "* akmenu (AKMenu-Next)           shows it"},
    {"a game's bitmap of no known place suits ExpLoader", "Some Game.bmp", [] { return Encoded("exploader"); }, 0,
     "exploader (GBA ExpLoader)      shows it"},
    {"height negative", "_gba/borders/ABCD.bmp",
     [] { return With32(Encoded("gbarunner3"), kHeightOffset, static_cast<std::uint32_t>(-192)); }, 1,
     "row order: height -192 is negative"},
    {"4-bit", "_gba/border.bmp", [] { return With16(Encoded("gbarunner3"), kBitCountOffset, 4); }, 1,
     "depth: 4 bits per pixel, not 8"},
    {"V5 header", "_gba/border.bmp", [] { return With32(Encoded("gbarunner3"), kHeaderSizeOffset, 124); }, 1,
     "header size: 124 bytes, not 40"},
    {"RLE8", "_gba/border.bmp", [] { return With32(Encoded("gbarunner3"), kCompressionOffset, 1); }, 1,
     "compression: 1, not 0"},
    {"8-bit file cut short", "_gba/border.bmp", [] { return Resized(Encoded("gbarunner3"), 50229); }, 1,
     "file size: 50,229 bytes, too short for the pixels its header describes (they end at 50,230)"},
    {"claims 2^31 - 1 columns", "gbaframe.bmp", [] { return With32(Encoded("exploader"), kWidthOffset, 0x7FFFFFFF); }, 1,
     "file size: 147,510 bytes, too short for the pixels its header describes\n"},
    {"257 wide", "_nds/akmenunext/ui/zelda/gbaframe.bmp", [] { return With32(Encoded("akmenu"), kWidthOffset, 257); },
     1, "size: 257 x 192, not 256 x 192"},
    {"24-bit for AKMenu-Next", "_nds/akmenunext/ui/zelda/gbaframe.bmp", [] { return Encoded("exploader"); }, 1,
     "depth: 24 bits per pixel, not 16"},
    {"a 16-bit gbaframe.bmp is AKMenu-Next's, wherever it lies", "gbaframe.bmp", [] { return Encoded("akmenu"); }, 0,
     "* akmenu (AKMenu-Next)           shows it"},
    {"ExpLoader refuses 16 bits", "gbaframe.bmp", [] { return Encoded("akmenu"); }, 0,
     "  exploader (GBA ExpLoader)      does not show it: depth: 16 bits per pixel, not 8 or 24"},
    {"a 24-bit gbaframe.bmp stays ExpLoader's", "_system_/gbaframe.bmp", [] { return Encoded("exploader"); }, 0,
     "* exploader (GBA ExpLoader)      shows it"},
    {"32-bit for ExpLoader", "gbaframe.bmp", [] { return With16(Encoded("exploader"), kBitCountOffset, 32); }, 1,
     "depth: 32 bits per pixel"},
    {"ExpLoader top-down", "gbaframe.bmp",
     [] { return With32(Encoded("exploader"), kHeightOffset, static_cast<std::uint32_t>(-192)); }, 1, "row order"},
    {"PNG over the size limit", "border.png", PngOverTheLimit, 1, "file size: 196,609 bytes, more than the 196,608"},
    {"PNG one row too tall", "border.png", [] { return With32(Encoded("twilight"), 20, 0xC1000000); }, 1,
     "size: 256 x 193"},
    // Named .bin, it is refused unread (below).
    {"13,311-byte tile file under another name", "_gba/frames/ABCD.dat",
     [] { return Resized(Encoded("gbarunner2"), 13311); }, 1, "file size: 13,311 bytes, not 13,312"},
    {"tile file naming a tile it lacks", "_gba/frames/default.bin",
     [] { return With16(Encoded("gbarunner2"), kTileMapOffset + 2 * 33, 168); }, 1,
     "map: the border cell at column 1, row 1 names tile 168"},
};

TEST(LoaderCheck, EachLoadersRules)
{
    for (const CheckCase& c : kCases) {
        SCOPED_TRACE(c.description);
        test::TempFolder folder;
        const std::filesystem::path file = c.file;
        if (file.has_parent_path())
            std::filesystem::create_directories(file.parent_path());
        test::WriteFile(file, c.make());
        const test::CliResult run = test::RunCli("--check '" + file.string() + "'");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
    }
}

// A GBA cartridge image: the header's fixed byte and its complement check.
Bytes CartridgeImage(std::string_view code)
{
    Bytes rom(0x200, 0);
    std::copy(code.begin(), code.end(), rom.begin() + 0xAC);
    rom[0xB2] = 0x96;
    std::uint8_t check = 0;
    for (std::size_t i = 0xA0; i < 0xBD; ++i)
        check = static_cast<std::uint8_t>(check - rom[i]);
    rom[0xBD] = static_cast<std::uint8_t>(check - 0x19);
    return rom;
}

TEST(LoaderCheck, ACartridgeImageIsSaidToBeOne)
{
    test::TempFolder folder;
    test::WriteFile("border.ds.gba", CartridgeImage("PASS"));
    test::CliResult run = test::RunCli("--check border.ds.gba");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out,
              "border.ds.gba: a GBA cartridge image (game code PASS), not a loader's border file: it goes on a "
              "flash cartridge in the GBA slot\n--target makes a loader's border file instead\n");
    // A wrong complement check is no header: judged as any other file.
    Bytes broken = CartridgeImage("PASS");
    broken[0xBD] ^= 1;
    test::WriteFile("border.ds.gba", broken);
    run = test::RunCli("--check border.ds.gba");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.find("cartridge"), std::string::npos) << run.out;
}

// A file of `size` bytes that takes no room on the disk, its first bytes
// `head`.
void WriteSparseFile(const std::filesystem::path& name, const Bytes& head, std::uintmax_t size)
{
    test::WriteFile(name, head);
    std::filesystem::resize_file(name, size);
}

constexpr std::uintmax_t kLargeFileBytes = std::uintmax_t{60} << 20;  // under the 64 MiB limit

// The peak memory of a command-line run that reads no file, plus half the
// large file: a run that read the file whole would pass it. (Measured, since
// the sanitizers' builds start far larger.)
std::uint64_t MemoryWithoutTheFile()
{
    std::uint64_t peak = 0;
    test::RunCliMeasured("--help", peak);
    return peak + kLargeFileBytes / 2;
}

// Only GBARunner2 reads a .bin, and only a tile file's length: any other
// length is refused before the file is read, in the words a picture of that
// name gets, however large the file.
TEST(LoaderCheck, ATileFileOfAnotherLengthIsRefusedUnread)
{
    test::TempFolder folder;
    const std::uint64_t withoutTheFile = MemoryWithoutTheFile();
    for (std::uintmax_t size : {std::uintmax_t{0}, kTileFileBytes - 1, kTileFileBytes + 1, kLargeFileBytes}) {
        SCOPED_TRACE(size);
        WriteSparseFile("ABCD.BIN", Resized(Encoded("gbarunner2"), std::min<std::uintmax_t>(size, kTileFileBytes)),
                        size);
        std::uint64_t peak = 0;
        const test::CliResult run = test::RunCliMeasured("--check ABCD.BIN", peak);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "ABCD.BIN: Tile file is not valid (it is not 13312 bytes long)\n");
        EXPECT_LT(peak, withoutTheFile) << "the file was read";
    }
    const test::CliResult picture = test::RunCli("ABCD.BIN");
    EXPECT_EQ(picture.err, "ABCD.BIN: Tile file is not valid (it is not 13312 bytes long)\n");
}

// Only open_agb_firm reads a .bgr, and it shows the first 288,000 bytes: a
// longer file is refused before it is read; a shorter one is judged, since
// it may be a picture renamed, and the report says what breaks.
TEST(LoaderCheck, AFrameBufferFileOfAnotherLengthIsRefusedOrJudged)
{
    test::TempFolder folder;
    const std::uint64_t withoutTheFile = MemoryWithoutTheFile();
    for (const std::uintmax_t size : {std::uintmax_t{kBgrFrameBytes + 1}, kLargeFileBytes}) {
        SCOPED_TRACE(size);
        WriteSparseFile("border.bgr", Bytes(16, 0x40), size);
        std::uint64_t peak = 0;
        const test::CliResult run = test::RunCliMeasured("--check border.bgr", peak);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "border.bgr: Frame buffer file is not valid (it is " + Count(size) + " bytes, not 288,000)\n");
        EXPECT_LT(peak, withoutTheFile) << "the file was read";
    }
    struct Case {
        const char* what;
        Bytes file;
        int exitCode;
        const char* verdict;
    };
    const Case cases[] = {
        {"a whole screen", Bytes(kBgrFrameBytes, 0x40), 0, "  * open_agb_firm (open_agb_firm)  shows it\n"},
        {"cut short", Bytes(kBgrFrameBytes - 3, 0x40), 1,
         "  * open_agb_firm (open_agb_firm)  does not show it: file size: 287,997 bytes, not 288,000 (past its end "
         "the screen shows what its hidden buffer held)\n"},
        {"a bitmap renamed", Encoded("exploader"), 1,
         "  * open_agb_firm (open_agb_firm)  does not show it: contents: a bitmap picture, not the screen's raw "
         "pixels (shown as noise)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile("border.bgr", c.file);
        const test::CliResult run = test::RunCli("--check border.bgr");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.out.find(c.verdict), std::string::npos) << run.out;
    }
}

// A cartridge image is told by its header, and the header is all its report
// needs: a large game is not read whole.
TEST(LoaderCheck, ALargeCartridgeImageIsJudgedByItsHeader)
{
    test::TempFolder folder;
    WriteSparseFile("game.gba", CartridgeImage("BPEE"), kLargeFileBytes);
    const std::uint64_t withoutTheFile = MemoryWithoutTheFile();
    std::uint64_t peak = 0;
    const test::CliResult run = test::RunCliMeasured("--check game.gba", peak);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.rfind("game.gba: a GBA cartridge image (game code BPEE)", 0), 0u) << run.out;
    EXPECT_LT(peak, withoutTheFile) << "the file was read whole";
}

TEST(LoaderCheck, AMissingFileIsAFailureWithItsName)
{
    test::TempFolder folder;
    const test::CliResult run = test::RunCli("--check nothing.bmp");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("nothing.bmp"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tamarell
