// Photos (JPEG, PNG, WebP) turned upright by their EXIF orientation, as a viewer shows them,
// when the command line loads them; the window shows them as stored.
#include "pictures/ExifOrientation.h"

#include "pictures/Picture.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamarell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 3 x 2 picture of six colours far apart, each a block of 16 x 16 pixels
// so that JPEG's colour subsampling keeps every block's middle its colour.
constexpr int kBlock = 16;
constexpr std::array<TColor, 6> kColours = {RGB(255, 0, 0),   RGB(0, 255, 0), RGB(0, 0, 255),
                                            RGB(255, 255, 0), RGB(0, 0, 0),   RGB(255, 255, 255)};
TColor StoredColour(int x, int y) { return kColours[static_cast<std::size_t>(y / kBlock * 3 + x / kBlock)]; }

// The blocks of a picture, a letter each ("a" the stored top-left, "f" the
// bottom-right), row by row with "/" between rows.
std::string Letters(const TGraphic& graphic)
{
    const auto& picture = static_cast<const TPixelGraphic&>(graphic);
    std::string letters;
    for (int by = 0; by < picture.Height() / kBlock; ++by) {
        if (by > 0)
            letters += '/';
        for (int bx = 0; bx < picture.Width() / kBlock; ++bx) {
            const std::uint32_t pixel = picture.ScanLine(by * kBlock + kBlock / 2)[bx * kBlock + kBlock / 2];
            // The nearest of the six colours.
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < 6; ++i) {
                int distance = 0;
                for (int shift : {0, 8, 16}) {
                    const int d = static_cast<int>((pixel >> shift) & 0xFF) -
                                  static_cast<int>((kColours[static_cast<std::size_t>(i)] >> shift) & 0xFF);
                    distance += d * d;
                }
                if (distance < bestDistance) {
                    best = i;
                    bestDistance = distance;
                }
            }
            letters += static_cast<char>('a' + best);
        }
    }
    return letters;
}

void Put16(Bytes& b, unsigned v, bool big)
{
    b.push_back(static_cast<std::uint8_t>(big ? v >> 8 : v));
    b.push_back(static_cast<std::uint8_t>(big ? v : v >> 8));
}
void Put32(Bytes& b, std::uint32_t v, bool big)
{
    Put16(b, big ? v >> 16 : v & 0xFFFF, big);
    Put16(b, big ? v & 0xFFFF : v >> 16, big);
}

// An EXIF block: a TIFF header and a directory of one other tag and the
// orientation (type 3, one value).
Bytes ExifBlock(unsigned orientation, bool big, unsigned type = 3)
{
    Bytes b = big ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    Put32(b, 8, big);
    Put16(b, 2, big);
    Put16(b, 0x010F, big);  // the camera's maker, an ASCII string of 4 bytes
    Put16(b, 2, big);
    Put32(b, 4, big);
    b.insert(b.end(), {'T', 'a', 'm', 0});
    Put16(b, 0x0112, big);
    Put16(b, type, big);
    Put32(b, 1, big);
    Put16(b, orientation, big);
    Put16(b, 0, big);
    Put32(b, 0, big);
    return b;
}

// A JPEG file with an APP1 segment holding `block`, after its start and
// before its other segments.
Bytes JpegWithExif(const Bytes& block)
{
    Bytes jpeg = tools::MakeJpeg(3 * kBlock, 2 * kBlock, StoredColour);
    Bytes segment = {0xFF, 0xE1};
    Put16(segment, static_cast<unsigned>(2 + 6 + block.size()), true);
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), block.begin(), block.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A PNG file with an eXIf chunk holding `block` after its header.
Bytes PngWithExif(const Bytes& block)
{
    Bytes png = tools::MakePng(3 * kBlock, 2 * kBlock, [](int x, int y) { return StoredColour(x, y) | 0xFF000000u; });
    Bytes chunk;
    Put32(chunk, static_cast<std::uint32_t>(block.size()), true);
    chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
    chunk.insert(chunk.end(), block.begin(), block.end());
    Put32(chunk, Crc32(chunk.data() + 4, chunk.size() - 4), true);
    constexpr std::size_t kAfterHeader = 8 + 25;
    png.insert(png.begin() + kAfterHeader, chunk.begin(), chunk.end());
    return png;
}

// An extended WebP file: its header, the lossless picture, then an EXIF
// chunk holding `block`, padded to an even length.
Bytes WebpWithExif(const Bytes& block)
{
    const Bytes simple = tools::MakeWebp(3 * kBlock, 2 * kBlock, [](int x, int y) { return StoredColour(x, y) | 0xFF000000u; });
    Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x08, 0, 0, 0};
    for (int side : {3 * kBlock - 1, 2 * kBlock - 1}) {
        file.push_back(static_cast<std::uint8_t>(side));
        file.push_back(static_cast<std::uint8_t>(side >> 8));
        file.push_back(0);
    }
    file.insert(file.end(), simple.begin() + 12, simple.end());
    file.insert(file.end(), {'E', 'X', 'I', 'F'});
    Put32(file, static_cast<std::uint32_t>(block.size()), false);
    file.insert(file.end(), block.begin(), block.end());
    if (block.size() % 2)
        file.push_back(0);
    const auto riffSize = static_cast<std::uint32_t>(file.size() - 8);
    for (std::size_t i = 0; i < 4; ++i)
        file[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return file;
}

// How a viewer shows the stored "abc/def" for each orientation.
struct Shown {
    unsigned orientation;
    const char* letters;
};
constexpr Shown kShown[] = {
    {1, "abc/def"},      {2, "cba/fed"},      {3, "fed/cba"},      {4, "def/abc"},
    {5, "ad/be/cf"},     {6, "da/eb/fc"},     {7, "fc/eb/da"},     {8, "cf/be/ad"},
};

TEST(ExifOrientation, EveryOrientationStandsAsAViewerShowsIt)
{
    for (const Shown& shown : kShown) {
        for (bool big : {false, true}) {
            const Bytes block = ExifBlock(shown.orientation, big);
            for (const auto& [name, file] : {std::pair{"photo.jpg", JpegWithExif(block)},
                                             std::pair{"photo.png", PngWithExif(block)},
                                             std::pair{"photo.webp", WebpWithExif(block)}}) {
                SCOPED_TRACE(std::string(name) + ", orientation " + std::to_string(shown.orientation) +
                             (big ? ", big-endian" : ", little-endian"));
                TPicture picture;
                picture.LoadFromBytesByContent(name, file);
                ASSERT_NE(picture.Graphic(), nullptr);
                EXPECT_EQ(Letters(*picture.Graphic()), shown.letters);
                const bool turned = shown.orientation >= 5;
                EXPECT_EQ(picture.Width(), (turned ? 2 : 3) * kBlock);
                EXPECT_EQ(picture.Graphic()->Kind(), name[6] == 'j' ? TGraphicKind::Jpeg : TGraphicKind::Png);

                // The window's way shows the file as it is stored.
                if (name[6] != 'w') {
                    TPicture window;
                    window.LoadFromBytes(std::string(name).substr(6), file);
                    EXPECT_EQ(Letters(*window.Graphic()), "abc/def");
                }
            }
        }
    }
}

TEST(ExifOrientation, ABrokenOrUnusualBlockLeavesThePictureAsStored)
{
    Bytes cut = ExifBlock(6, true);
    cut.resize(20);  // ends inside the directory
    Bytes farDirectory = ExifBlock(6, false);
    farDirectory[4] = 0xF0;  // the directory past the block's end
    Bytes manyEntries = ExifBlock(6, false);
    manyEntries[8] = 0xFF;  // 65535 entries claimed, two present, neither the orientation
    manyEntries[9] = 0xFF;
    manyEntries[22] = 0x13;
    const std::pair<const char*, Bytes> blocks[] = {
        {"cut short", cut},
        {"directory outside", farDirectory},
        {"more entries than bytes", manyEntries},
        {"orientation 0", ExifBlock(0, true)},
        {"orientation 9", ExifBlock(9, false)},
        {"a LONG, not a SHORT", ExifBlock(6, false, 4)},
        {"no TIFF header", Bytes{'X', 'X', 42, 0, 8, 0, 0, 0}},
        {"empty", Bytes{}},
    };
    for (const auto& [what, block] : blocks) {
        SCOPED_TRACE(what);
        EXPECT_EQ(ExifBlockOrientation(block), kUprightOrientation);
        TPicture picture;
        picture.LoadFromBytesByContent("photo.jpg", JpegWithExif(block));
        EXPECT_EQ(Letters(*picture.Graphic()), "abc/def");
    }
    // An APP1 segment whose length runs past the file, and files with no
    // EXIF at all.
    Bytes runaway = JpegWithExif(ExifBlock(6, false));
    runaway[4] = 0xFF;
    EXPECT_EQ(JpegOrientation(runaway), kUprightOrientation);
    EXPECT_EQ(JpegOrientation(tools::MakeJpeg(2, 2, StoredColour)), kUprightOrientation);
    EXPECT_EQ(PngOrientation(tools::MakePng(2, 2, [](int, int) { return 0xFF000000u; })), kUprightOrientation);
    EXPECT_EQ(JpegOrientation(Bytes{0xFF, 0xD8}), kUprightOrientation);
    EXPECT_EQ(WebpOrientation(tools::MakeWebp(2, 2, [](int, int) { return 0xFF000000u; })), kUprightOrientation);
    Bytes webpRunaway = WebpWithExif(ExifBlock(6, true));
    webpRunaway[16] = 0xFF;  // the VP8X chunk's length past the file
    EXPECT_EQ(WebpOrientation(webpRunaway), kUprightOrientation);
    EXPECT_EQ(PngOrientation(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}), kUprightOrientation);
}

// The page asks the browser for a first look only as large as it needs, by
// the size a JPEG file's header gives as it is shown.
TEST(ExifOrientation, AJpegFileTellsItsShownSizeWithoutDecoding)
{
    const Bytes stored = tools::MakeJpeg(48, 32, StoredColour);
    const Bytes progressive = tools::MakeJpeg(48, 32, StoredColour, {.progressive = true});
    const Bytes cutBeforeFrame(stored.begin(), stored.begin() + 20);
    Bytes runaway = JpegWithExif(ExifBlock(6, false));
    runaway[4] = 0xFF;  // the EXIF segment's length runs past the file
    struct Case {
        const char* what;
        Bytes file;
        std::optional<ShownSize> size;
    };
    const Case cases[] = {
        {"baseline", stored, ShownSize{48, 32}},
        {"progressive", progressive, ShownSize{48, 32}},
        {"turned a half by EXIF", JpegWithExif(ExifBlock(3, true)), ShownSize{48, 32}},
        {"turned a quarter by EXIF", JpegWithExif(ExifBlock(6, false)), ShownSize{32, 48}},
        {"mirrored on a diagonal", JpegWithExif(ExifBlock(5, true)), ShownSize{32, 48}},
        {"a header claiming another size", tools::WithJpegSize(stored, 4000, 3000), ShownSize{4000, 3000}},
        {"cut before its frame header", cutBeforeFrame, std::nullopt},
        {"a segment running past the file", runaway, std::nullopt},
        {"a PNG file", tools::MakePng(48, 32, [](int, int) { return 0xFF000000u; }), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ShownSize> size = JpegShownSize(c.file);
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_EQ(size->width, c.size->width);
            EXPECT_EQ(size->height, c.size->height);
        }
    }
}

}  // namespace
}  // namespace tamarell
