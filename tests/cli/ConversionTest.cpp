// tamarell-cli with --fit, --dither and --preview: any picture kind made
// into a border, run as a user would in a folder of its own.
#include "builder/BorderCartridge.h"
#include "pictures/JpegDecoder.h"
#include "pictures/PngDecoder.h"
#include "raster/Dither.h"
#include "raster/Preview.h"
#include "raster/Resample.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tamarell {
namespace {

using test::CliResult;
using test::RunCli;

TColor Photo(int x, int y) { return RGB(x * 255 / 639, y * 255 / 479, (x + y) % 256); }

class Conversion : public testing::Test {
protected:
    void SetUp() override
    {
        test::WriteFile(kTemplateFileName, test::MakeRasterTemplate());
        test::WriteFile(kLoaderFileName, loader_);
    }

    CartridgeImage Expected(const BorderRaster& raster) const
    {
        return AssembleBorderCartridge(test::MakeRasterTemplate(), loader_, raster);
    }

    test::TempFolder folder_;
    const Bytes loader_ = Bytes(24, 0x3C);
};

TEST_F(Conversion, APhotoBecomesACartridgeAndAPreview)
{
    const Bytes jpeg = tools::MakeJpeg(640, 480, Photo, {.quality = 90});
    test::WriteFile("photo.jpg", jpeg);
    const CliResult run = RunCli("--fit cover --dither diffusion --preview p.png photo.jpg");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");

    // Covering the screen, the photo is decoded at 7/8 of its size: the
    // least that keeps it twice the 256 x 192 it is shown at.
    const auto decoded = DecodeJpegShown(jpeg, {256, 192, true}, false);
    ASSERT_EQ(decoded->Width(), 560);
    const BorderRaster raster =
        DitherBorder(FitPicture(*decoded, false, FitMode::Cover, RGB(0, 0, 0)), DitherMode::Diffusion);
    EXPECT_EQ(test::ReadFile(kOutputFileName), Expected(raster));
    const BorderRaster frames[] = {raster};
    const RgbPicture preview = MakeBorderPreview(frames, 1);
    const auto written = DecodePng(test::ReadFile("p.png"));
    ASSERT_EQ(written->Width(), 256);
    ASSERT_EQ(written->Height(), 192);
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; ++x) {
            const std::uint8_t* p = preview.rgb.data() + (static_cast<std::size_t>(y) * 256 + x) * 3;
            ASSERT_EQ(written->ScanLine(y)[x], RGB(p[0], p[1], p[2]) | 0xFF000000u) << x << ", " << y;
        }
    }
}

// The crop is in the picture's pixels: the cartridge is the one made from
// that part alone; a part reaching past the picture is refused, naming it.
TEST_F(Conversion, ACropFramesThatPartOfThePicture)
{
    test::WriteFile("photo.bmp", tools::MakeBmp24(640, 480, Photo));
    const CliResult run = RunCli("--fit cover --crop 400,100,200,150 photo.bmp");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TImage part = test::BitmapImage(200, 150, [](int x, int y) { return Photo(400 + x, 100 + y); });
    const BorderRaster raster =
        DitherBorder(FitGraphic(*part.Picture.Graphic(), FitMode::Cover, RGB(0, 0, 0)), DitherMode::None);
    EXPECT_EQ(test::ReadFile(kOutputFileName), Expected(raster));
    std::filesystem::remove(kOutputFileName);

    const CliResult outside = RunCli("--fit cover --crop 400,100,241,150 photo.bmp");
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_EQ(outside.err, "The crop 400,100,241,150 does not lie inside the picture's 640 x 480 pixels.\n");
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));
}

// --mirror and --rotate turn the picture before the fit, and the crop is
// counted in the turned picture: a 640 x 480 photo turned a quarter is
// 480 x 640, and the part is that of the turned photo.
TEST_F(Conversion, ATurnedPictureIsCroppedAndFittedAsTurned)
{
    test::WriteFile("photo.bmp", tools::MakeBmp24(640, 480, Photo));
    const CliResult run = RunCli("--fit cover --mirror --rotate 90 --crop 100,400,200,150 photo.bmp");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Mirrored, then turned clockwise: the turned pixel (u, v) is the
    // mirrored photo's (v, 479 - u), the photo's (639 - v, 479 - u).
    const TImage part =
        test::BitmapImage(200, 150, [](int u, int v) { return Photo(639 - (400 + v), 479 - (100 + u)); });
    const BorderRaster raster =
        DitherBorder(FitGraphic(*part.Picture.Graphic(), FitMode::Cover, RGB(0, 0, 0)), DitherMode::None);
    EXPECT_EQ(test::ReadFile(kOutputFileName), Expected(raster));
    std::filesystem::remove(kOutputFileName);

    const CliResult outside = RunCli("--fit cover --rotate 270 --crop 100,400,200,250 photo.bmp");
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_EQ(outside.err, "The crop 100,400,200,250 does not lie inside the picture's 480 x 640 pixels once turned.\n");
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));
}

TEST_F(Conversion, PixelArtSavedUnderAnotherNameIsToldByItsBytesAndScaledWhole)
{
    // A PNG named as a JPEG, and the same without an extension: 10 x 8
    // pixels, scaled by 24 to 240 x 192 from column 8, its colours kept.
    auto sprite = [](int x, int y) { return (x + y) % 3 ? RGB(x * 25, 200, y * 30) | 0xFF000000u : 0u; };
    const Bytes png = tools::MakePng(10, 8, sprite);
    const BorderRaster raster =
        DitherBorder(FitPicture(*DecodePng(png), true, FitMode::Pixel, RGB(0, 0, 0)), DitherMode::None);
    for (const char* name : {"sprite.jpg", "sprite"}) {
        SCOPED_TRACE(name);
        test::WriteFile(name, png);
        const CliResult run = RunCli(std::string("--fit pixel ") + name);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(test::ReadFile(kOutputFileName), Expected(raster));
        std::filesystem::remove(kOutputFileName);
    }
}

TEST_F(Conversion, WithoutTheNewOptionsNothingChanges)
{
    auto colour = [](int x, int y) { return RGB(x * 3, y * 5, x ^ y); };
    test::WriteFile("small.bmp", tools::MakeBmp24(200, 150, colour));
    ASSERT_EQ(RunCli("small.bmp").exitCode, 0);
    const Bytes plain = test::ReadFile(kOutputFileName);
    EXPECT_EQ(plain, Expected(CaptureBorderRaster(test::BitmapImage(200, 150, colour).Picture)));
    // --dither none and --fit none are the same conversion, byte for byte.
    for (const char* options : {"--dither none", "--fit none", "--fit none --dither none"}) {
        ASSERT_EQ(RunCli(std::string(options) + " small.bmp").exitCode, 0) << options;
        EXPECT_EQ(test::ReadFile(kOutputFileName), plain) << options;
    }
    std::filesystem::remove(kOutputFileName);

    // A picture that is not a bitmap is refused as the window refuses it,
    // with a preview asked for or not.
    test::WriteFile("photo.jpg", tools::MakeJpeg(16, 16, Photo));
    for (const char* options : {"", "--preview p.png "}) {
        const CliResult run = RunCli(std::string(options) + "photo.jpg");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Can only modify an image if it contains a bitmap.\n");
        EXPECT_FALSE(std::filesystem::exists(kOutputFileName));
        EXPECT_FALSE(std::filesystem::exists("p.png"));
    }

    // A preview of the plain conversion: the truncated bitmap, scaled.
    ASSERT_EQ(RunCli("--preview p.png --preview-scale 2 small.bmp").exitCode, 0);
    const BorderRaster frames[] = {CaptureBorderRaster(test::BitmapImage(200, 150, colour).Picture)};
    const RgbPicture expected = MakeBorderPreview(frames, 2);
    const auto written = DecodePng(test::ReadFile("p.png"));
    ASSERT_EQ(written->Width(), 512);
    const std::uint8_t* corner = expected.rgb.data();
    EXPECT_EQ(written->ScanLine(0)[1], RGB(corner[0], corner[1], corner[2]) | 0xFF000000u);
}

TEST_F(Conversion, EveryPixelKindBecomesABorder)
{
    test::WriteFile("clear.png", tools::MakePng(8, 6, [](int x, int) { return x < 4 ? 0u : 0xFF00FF00u; }));
    tools::IconImage image{.width = 16, .height = 16, .bitCount = 32};
    image.pixelAt = [](int, int) { return 0xFF0000FFu; };
    test::WriteFile("icon.ico", tools::MakeIcon({image}));
    test::WriteFile("photo.jpg", tools::MakeJpeg(64, 48, Photo));
    test::WriteFile("frame.bmp", tools::MakeBmp24(300, 200, Photo));
    test::WriteFile("drawing.emf", tools::EmfWriter({0, 0, 29, 14}, {0, 0, 0, 0}).Record(43, {0, 0, 10, 10}).Finish());
    for (const char* name : {"clear.png", "icon.ico", "photo.jpg", "frame.bmp", "drawing.emf"}) {
        const CliResult run = RunCli(std::string("--fit stretch --background '#102030' --dither ordered --verbose ") + name);
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out.rfind("Wrote border.ds.gba\nColour error ", 0), 0u) << run.out;
        std::filesystem::remove(kOutputFileName);
    }
    // Transparent parts show the background: the PNG's clear left half.
    ASSERT_EQ(RunCli("--fit stretch --background '#102030' --dither ordered clear.png").exitCode, 0);
    const Bytes cartridge = test::ReadFile(kOutputFileName);
    TPngImage png(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            png.ScanLine(y)[x] = x < 4 ? 0u : 0xFF00FF00u;
    const BorderRaster expected =
        DitherBorder(FitPicture(png, true, FitMode::Stretch, RGB(0x10, 0x20, 0x30)), DitherMode::Ordered);
    EXPECT_EQ(cartridge, Expected(expected));
}

TEST_F(Conversion, RefusalsWriteNothing)
{
    Bytes broken = tools::MakePng(20, 20, [](int, int) { return 0xFF123456u; });
    broken.resize(broken.size() / 2);
    test::WriteFile("broken.png", broken);
    static constexpr char kBrokenPng[] =
        "broken.png: PNG image is incomplete (the file ends inside its image data); copy the whole file again.\n";
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"--fit contain --preview p.png broken.png", kBrokenPng},
        {"--fit cover --preview p.png --template none.dat broken.png", kBrokenPng},
    };
    for (const Case& c : cases) {
        const CliResult run = RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_EQ(run.err, c.message) << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(kOutputFileName)) << c.arguments;
        EXPECT_FALSE(std::filesystem::exists("p.png")) << c.arguments;
    }
    // The preview may not take the name of the picture or of the cartridge:
    // refused before either file is written.
    const Bytes picture = tools::MakePng(20, 20, [](int, int) { return 0xFF123456u; });
    test::WriteFile("photo.png", picture);
    const CliResult overPicture = RunCli("--fit cover --preview photo.png photo.png");
    EXPECT_EQ(overPicture.exitCode, 1);
    EXPECT_EQ(overPicture.err.rfind("Cannot replace file photo.png (", 0), 0u) << overPicture.err;
    EXPECT_EQ(test::ReadFile("photo.png"), picture);
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));
    const CliResult overCartridge = RunCli("--fit cover --preview ./border.ds.gba photo.png");
    EXPECT_EQ(overCartridge.exitCode, 1);
    EXPECT_EQ(overCartridge.err, "The preview cannot be written to the cartridge image border.ds.gba.\n");
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));

    // Named another way (a full path), the preview is refused all the same;
    // through a link to the cartridge not yet written it is refused when it
    // would take the cartridge's place, and the cartridge stays whole (the
    // message says so).
    test::WriteFile("frame.bmp", tools::MakeBmp24(256, 192, Photo));
    const std::string fullPath = (std::filesystem::current_path() / kOutputFileName).string();
    const CliResult byFullPath = RunCli("-o '" + fullPath + "' --preview border.ds.gba frame.bmp");
    EXPECT_EQ(byFullPath.exitCode, 1);
    EXPECT_EQ(byFullPath.err, "The preview cannot be written to the cartridge image " + fullPath + ".\n");
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));
    std::filesystem::create_symlink(kOutputFileName, "p.png");
    const CliResult throughLink = RunCli("--preview p.png frame.bmp");
    EXPECT_EQ(throughLink.exitCode, 1);
    EXPECT_EQ(throughLink.err, "Cannot write file p.png (a file of that name appeared while it was written) "
                               "(written before it, complete: border.ds.gba)\n");
    const Bytes cartridge = test::ReadFile(kOutputFileName);
    EXPECT_GT(cartridge.size(), kRasterBytes);
    EXPECT_EQ(GetLong(cartridge, kEntryWordOffset) & 0xFF000000, 0xEA000000u) << "a cartridge, not a PNG";
}

TEST_F(Conversion, BadValuesAreUsageErrors)
{
    test::WriteFile("frame.bmp", tools::MakeBmp24(4, 4, Photo));
    for (const char* arguments :
         {"--fit zoom frame.bmp", "--dither floyd frame.bmp", "--fit cover --background red frame.bmp",
          "--fit cover --background '#12345' frame.bmp", "--fit cover --background '#12345G' frame.bmp",
          "--background '#123456' frame.bmp", "--preview p.png --preview-scale 0 frame.bmp",
          "--preview p.png --preview-scale 17 frame.bmp", "--preview p.png --preview-scale 2x frame.bmp",
          "--preview-scale 2 frame.bmp", "--preview '' frame.bmp", "--fit",
          // A crop is four whole numbers, none negative, of a part of some size.
          "--fit cover --crop 1,2,3 frame.bmp", "--fit cover --crop 1,2,3,4,5 frame.bmp",
          "--fit cover --crop -1,2,3,4 frame.bmp", "--fit cover --crop 1,2,3,+4 frame.bmp",
          "--fit cover --crop '1, 2,3,4' frame.bmp", "--fit cover --crop 1,2,3,99999999999 frame.bmp",
          "--fit cover --crop 1,2,0,4 frame.bmp", "--crop 0,0,2,2 frame.bmp",
          // A turn is a quarter's degrees, clockwise.
          "--rotate 45 frame.bmp", "--rotate -90 frame.bmp", "--rotate 360 frame.bmp", "--rotate '' frame.bmp"}) {
        const CliResult run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.err.find("Try 'tamarell-cli --help'"), std::string::npos) << arguments << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));
    EXPECT_FALSE(std::filesystem::exists("p.png"));
}

}  // namespace
}  // namespace tamarell
