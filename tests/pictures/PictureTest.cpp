/*
 * Checks how a picture is loaded by name and by content, how a canvas reads pixels, and how error
 * text is finished for a message box. The load tests write small files, load them into a TPicture
 * and compare the message, the picture's size, a pixel or the graphic's address, since a failed
 * load must leave the earlier graphic in place. One valid bitmap is shared by several of them,
 * also under names of other kinds. The last test measures how much the process reads while two
 * loads are refused.
 */
#include "pictures/Picture.h"

#include "files/Exception.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace tamarell {
namespace {

const Bytes kRedPixel = tools::MakeBmp24(1, 1, [](int, int) { return RGB(255, 0, 0); });

TEST(LoadFromFile, ChoosesTheKindByExtensionWithoutRegardToCase)
{
    test::TempFolder folder;
    for (const char* name : {"a.bmp", "b.BMP", "c.Bmp"}) {
        test::WriteFile(name, kRedPixel);
        TPicture picture;
        picture.LoadFromFile(name);
        ASSERT_NE(picture.Bitmap(), nullptr) << name;
        EXPECT_EQ(picture.Bitmap()->ScanLine(0)[0], RGB(255, 0, 0));
    }
}

TEST(LoadFromFile, ReportsWhatWentWrongAndKeepsTheEarlierPicture)
{
    test::TempFolder folder;
    test::WriteFile("good.bmp", kRedPixel);
    test::WriteFile("bad.bmp", Bytes{'B', 'M', 0});
    // A valid bitmap under a .gif name: its refusal comes from the extension alone, as
    // LoadFromFile does not go by the bytes here.
    test::WriteFile("picture.gif", kRedPixel);
    TPicture picture;
    picture.LoadFromFile("good.bmp");
    const TGraphic* earlier = picture.Graphic();

    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromFile("picture.gif"); }),
              "Unknown picture file extension (.gif)");
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromFile("Picture.GIF"); }),
              "Unknown picture file extension (.GIF)");
    // No such file exists, yet the message is about the extension, so the name is judged before
    // the file is opened; missing.bmp passes that step and fails at the opening.
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromFile("no-extension"); }),
              "Unknown picture file extension (.)");
    EXPECT_EQ(test::MessageOf<EFileError>([&] { picture.LoadFromFile("missing.bmp"); }),
              "Cannot open file missing.bmp");
    // Asserted because, without the pipe, the next check would get its expected message from a
    // missing file.
    ASSERT_EQ(::mkfifo("pipe.bmp", 0600), 0);  // opening it must not wait for a writer
    EXPECT_EQ(test::MessageOf<EFileError>([&] { picture.LoadFromFile("pipe.bmp"); }), "Cannot open file pipe.bmp");
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromFile("bad.bmp"); }), "Bitmap image is not valid");
    EXPECT_EQ(picture.Graphic(), earlier);
}

TEST(TImageCanvas, ReadsPixelsAndAnswersInvalidOutside)
{
    const TImage image = test::BitmapImage(2, 2, [](int x, int y) { return RGB(x, y, 9); });
    const TCanvas canvas = BitmapCanvas(image.Picture);
    EXPECT_EQ(canvas.Pixels(1, 1), RGB(1, 1, 9));
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}})
        EXPECT_EQ(canvas.Pixels(x, y), kInvalidColor) << x << ", " << y;
    EXPECT_EQ(test::MessageOf<EInvalidOperation>([] { BitmapCanvas(test::NonBitmapImage().Picture); }),
              "Can only modify an image if it contains a bitmap");
}

TEST(ErrorBoxText, AppendsAPeriodOnlyAfterCharactersThatSortAfterIt)
{
    EXPECT_EQ(ErrorBoxText("Can only modify an image if it contains a bitmap"),
              "Can only modify an image if it contains a bitmap.");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    // The closing bracket is 0x29 and the space 0x20, both below the period's 0x2E, so nothing is
    // added; the slash is 0x2F and gets one.
    EXPECT_EQ(ErrorBoxText("Unknown picture file extension (.gif)"), "Unknown picture file extension (.gif)");
    EXPECT_EQ(ErrorBoxText("trailing space "), "trailing space ");
    EXPECT_EQ(ErrorBoxText("ends in a slash/"), "ends in a slash/.");
    EXPECT_EQ(ErrorBoxText("JPEG error #42"), "JPEG error #42.");
    // The last byte, 0xA9, counts as 169 and so sorts after 46; read as a signed char it would be
    // -87 and get no period.
    EXPECT_EQ(ErrorBoxText("\xC3\xA9"), "\xC3\xA9.");
    EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
}  // namespace tamarell

namespace tamarell {
namespace {

// Bytes this process has read from files so far (/proc/self/io's rchar).
std::uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    ADD_FAILURE() << "/proc/self/io has no rchar";
    return 0;
}

// A tile file has one length: a .bin of any other, however large, is
// refused from its size and first bytes, never read whole; one whose first
// bytes say it is a picture of another kind is read as that.
TEST(LoadFromFile, ATileFileOfTheWrongLengthIsRefusedUnread)
{
    test::TempFolder folder;
    constexpr std::uintmax_t kSparseBytes = std::uintmax_t{200} << 20;
    test::WriteFile("huge.bin", {});
    std::filesystem::resize_file("huge.bin", kSparseBytes);
    TPicture picture;
    const std::uint64_t before = BytesReadSoFar();
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromFileByContent("huge.bin"); }),
              "huge.bin: Tile file is not valid (it is not 13312 bytes long)");
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromFile("huge.bin"); }),
              "Tile file is not valid");
    // Reading the file once would add 200 MiB; both refusals together have to stay under 1 MiB,
    // which also covers reading the counter itself.
    EXPECT_LT(BytesReadSoFar() - before, std::uint64_t{1} << 20);

    test::WriteFile("red.bin", kRedPixel);
    picture.LoadFromFileByContent("red.bin");
    EXPECT_EQ(picture.Width(), 1);
}

}  // namespace
}  // namespace tamarell
