// Small files that claim huge or absurdly shaped pictures: refused before
// their pixels are allocated, or decoded within a bounded amount of memory.
#include "files/Exception.h"
#include "pictures/JpegDecoder.h"
#include "pictures/Picture.h"
#include "raster/Resample.h"
#include "tests/support/Messages.h"
#include "tests/support/PeakMemory.h"
#include "tools/BmpWriter.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamarell {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kMiB;
using test::PeakMemoryOf;

// What any picture file under a megabyte may take.
constexpr std::uint64_t kPictureBudget = 300 * kMiB;

void PutBig32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A one-pixel PNG whose header claims width x height, its checksum right.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height)
{
    Bytes png = tools::MakePng(1, 1, [](int, int) { return 0xFF0000FFu; });
    constexpr std::size_t kIhdrType = 12, kWidth = 16, kHeight = 20, kIhdrCrc = 29;
    PutBig32(png, kWidth, width);
    PutBig32(png, kHeight, height);
    PutBig32(png, kIhdrCrc, static_cast<std::uint32_t>(crc32(0, png.data() + kIhdrType, 17)));
    return png;
}

// An RLE8 bitmap of width x height whose stream ends at once: a few dozen
// bytes for any size.
Bytes Rle8Claiming(int width, int height)
{
    tools::BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = 8;
    layout.compression = 1;
    layout.palette = {RGB(10, 20, 30)};
    layout.pixels = {0, 1};  // end of bitmap
    return tools::MakeBmp(layout);
}

// A few hundred bytes of JPEG claiming width x height pixels, its image data
// ending long before: the library fills in the rest. Its colours are not
// subsampled: six bytes of coefficients a pixel when it is progressive.
Bytes JpegClaiming(std::uint16_t width, std::uint16_t height, bool progressive)
{
    const Bytes small = tools::MakeJpeg(16, 16, [](int x, int y) { return RGB(x * 16, y * 16, 128); },
                                        {.quality = 90, .progressive = progressive});
    return tools::WithJpegSize(small, width, height);
}

TEST(PictureBombs, ShapesPastTheSideLimitAreRefusedBeforeAllocating)
{
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    const Case cases[] = {
        {"tall.png", PngClaiming(1, 1u << 26),
         "tall.png: PNG image is too large (1 x 67108864 pixels; at most 65535 a side are accepted)"},
        {"wide.png", PngClaiming(1u << 26, 1),
         "wide.png: PNG image is too large (67108864 x 1 pixels; at most 65535 a side are accepted)"},
        {"tall.bmp", Rle8Claiming(1, 1 << 26),
         "tall.bmp: Bitmap image is too large (1 x 67108864 pixels; at most 65535 a side are accepted)"},
        {"wide.bmp", Rle8Claiming(1 << 26, 1),
         "wide.bmp: Bitmap image is too large (67108864 x 1 pixels; at most 65535 a side are accepted)"},
        // Within the side limit, the count of pixels still decides.
        {"square.png", PngClaiming(65535, 65535),
         "square.png: PNG image is too large (65535 x 65535 pixels): at most 67 megapixels, for example 8192 × 8192"},
        // A progressive file keeps every coefficient: 384 MiB here, with the
        // 256 MiB picture beside them.
        {"progressive.jpg", JpegClaiming(8192, 8192, true),
         "progressive.jpg: JPEG image is too large to decode (8192 x 8192 pixels in several scans take 640 MiB; "
         "at most 256 MiB are used)"},
        {"shrunk-progressive.jpg", JpegClaiming(8192, 8192, true),
         "shrunk-progressive.jpg: JPEG image is too large to decode (8192 x 8192 pixels in several scans take "
         "388 MiB; at most 256 MiB are used)"},
    };
    const ShownSize screen{kRasterWidth, kRasterHeight, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoded for the screen where the name says so.
        const std::optional<ShownSize> shown =
            std::string_view(c.name).starts_with("shrunk") ? std::optional(screen) : std::nullopt;
        EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { TPicture().LoadFromBytesByContent(c.name, c.file, shown); }),
                  c.message);
        const auto peak = PeakMemoryOf([&] {
            try {
                TPicture().LoadFromBytesByContent(c.name, c.file, shown);
            } catch (const EInvalidGraphic&) {
                return true;
            }
            return false;
        });
        EXPECT_TRUE(peak.finished);
        EXPECT_LT(peak.grew, 16 * kMiB) << "refused only after allocating";
    }
}

TEST(PictureBombs, WhatIsAcceptedStaysWithinTheBudget)
{
    struct Case {
        const char* name;
        Bytes file;
        std::optional<ShownSize> shown;
    };
    const ShownSize screen{kRasterWidth, kRasterHeight, false};
    const Case cases[] = {
        // A progressive file refused whole (200 MiB of coefficients and a
        // 134 MiB picture) fits decoded for the screen.
        {"progressive.jpg", JpegClaiming(7000, 5000, true), screen},
        {"truncated.jpg", JpegClaiming(8192, 8192, false), std::nullopt},
        {"empty-rle8.bmp", Rle8Claiming(8192, 8192), std::nullopt},
        {"long-rle8.bmp", Rle8Claiming(65535, 1024), std::nullopt},
    };
    EXPECT_NE(test::MessageOf<EInvalidGraphic>([&] { TPicture().LoadFromBytesByContent("whole.jpg", cases[0].file); }),
              test::kNoError)
        << "the progressive file is refused decoded whole";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.file.size(), 1000u);
        const auto peak = PeakMemoryOf([&] {
            TPicture picture;
            picture.LoadFromBytesByContent(c.name, c.file, c.shown);
            const ScreenPicture fitted = FitGraphic(*picture.Graphic(), FitMode::Contain, 0);
            return fitted[0] == 0;
        });
        EXPECT_TRUE(peak.finished);
        EXPECT_LT(peak.grew, kPictureBudget);
    }
}

}  // namespace
}  // namespace tamarell
