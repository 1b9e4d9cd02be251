// Every picture kind of the core's table, as the window loads it by name,
// and the kinds other than bitmaps as the build refuses them.
#include "pictures/Picture.h"

#include "builder/BorderCartridge.h"
#include "job/BorderJob.h"
#include "files/Exception.h"
#include "pictures/BgrFrameDecoder.h"
#include "pictures/PictureKinds.h"
#include "targets/GbaRunner2Border.h"
#include "targets/LoaderTargets.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace tamarell {
namespace {

// A small file of each kind, and the size it decodes to.
struct KindFixture {
    // The complete file as a test writes it or hands it over, with nothing cut or damaged; tests
    // that need a broken file alter a copy.
    tools::Bytes bytes;
    // Pixels, as TPicture reports them. No fixture is square, so a reader that swaps the axes
    // fails the size checks.
    int width;
    int height;
};

// The graphic class is the first choice and the extension the second, because several kinds decode
// to one class: WebP, GIF, TIFF, AVIF and HEIC all come back as Png. The last return of a class is
// its fallback, so a new extension under Bitmap or Png needs its own test above that return, or it
// is handed plain BMP or PNG bytes.
KindFixture FixtureFor(const PictureKind& kind)
{
    switch (kind.graphic) {
    case TGraphicKind::Bitmap:
        if (kind.Extension() == "bin")  // a GBARunner2 tile file is always the whole screen
            return {EncodeLoaderBorder(*FindLoaderTarget("gbarunner2"), {BorderRaster{}}), 256, 192};
        // No header has to be built: kBgrFrameBytes equal bytes already load as a frame.
        if (kind.Extension() == "bgr")  // and a 3DS frame buffer file the whole top screen
            return {tools::Bytes(kBgrFrameBytes, 0x7F), 400, 240};
        return {tools::MakeBmp24(12, 5, [](int, int) { return RGB(1, 2, 3); }), 12, 5};
    case TGraphicKind::Jpeg:
        return {tools::MakeJpeg(20, 10, [](int, int) { return RGB(0, 128, 255); }), 20, 10};
    case TGraphicKind::Png:
        if (kind.Extension() == "webp")
            return {tools::MakeWebp(9, 4, [](int, int) { return 0x8000FF00u; }), 9, 4};
        if (kind.Extension() == "gif")
            return {tools::WriteGif({.width = 6, .height = 11}), 6, 11};
        if (kind.Extension() == "tif" || kind.Extension() == "tiff")
            return {tools::WriteTiff({.width = 5, .height = 8}), 5, 8};
        // One writer serves both containers; the flag picks the AVIF form, and every other
        // extension admitted here gets the HEIC one.
        if (kind.Extension() == "avif" || kind.Extension() == "heic" || kind.Extension() == "heif")
            return {tools::MakeHeif(10, 6, [](int, int) { return 0xFF204080u; }, {.avif = kind.Extension() == "avif"}),
                    10, 6};
        return {tools::MakePng(7, 3, [](int, int) { return 0xFF00FF00u; }), 7, 3};
    // The braces give `image` a scope of its own; without them the later case labels would jump
    // past its initialisation, which C++ does not allow.
    case TGraphicKind::Icon: {
        tools::IconImage image{.width = 16, .height = 8, .bitCount = 24};
        image.pixelAt = [](int, int) { return RGB(9, 9, 9); };
        return {tools::MakeIcon({image}), 16, 8};
    }
    case TGraphicKind::Metafile:
        // The bounds of an enhanced metafile include their last pixel: 0 to 29 is 30 wide and 0 to
        // 14 is 15 high. The placeable header below divides instead: 96 / 48 = 2 inches across and
        // 48 / 48 = 1 down, shown at 96 pixels an inch.
        if (kind.Extension() == "emf")
            return {tools::EmfWriter({0, 0, 29, 14}, {0, 0, 0, 0}).Record(43, {0, 0, 10, 10}).Finish(), 30, 15};
        // 2 x 1 inches at 48 pixels an inch in its own units: 192 x 96 pixels.
        return {tools::WmfWriter(tools::PlaceableHeader{0, 0, 96, 48, 48}).Finish(), 192, 96};
    case TGraphicKind::PngRows:  // how a large PNG is kept for a fit, no kind of its own
        break;
    }
    // ADD_FAILURE rather than FAIL, since FAIL returns without a value and cannot stand in a
    // function that returns one. The test goes on with an empty fixture.
    ADD_FAILURE() << "no fixture for ." << kind.Extension();
    return {};
}

// The first words of the message a broken file of this kind gives.
std::string BrokenMessageFor(TGraphicKind graphic)
{
    // Chosen by graphic class alone. Kinds that share a class but have their own wording, such as
    // tile files or WebP, must be picked out by the caller before it asks here.
    switch (graphic) {
    case TGraphicKind::Bitmap:
        return "Bitmap image is not valid";
    case TGraphicKind::Jpeg:
        return "JPEG error #";  // the number is the library's; JpegDecoderTest checks which
    case TGraphicKind::Png:
        return "PNG image is not valid";
    case TGraphicKind::Icon:
        return "Icon image is not valid";
    case TGraphicKind::Metafile:
        return "Metafile is not valid";
    case TGraphicKind::PngRows:
        break;
    }
    return {};
}

// For each of the kind's extensions, the name as written, in upper case,
// and with only its first letter raised; the last for its own extension.
std::vector<std::string> NamesFor(const PictureKind& kind)
{
    std::vector<std::string> names;
    // Walked backwards so that the kind's own extension comes last: the broken-file test takes
    // back() and relies on getting that one.
    for (auto extension = kind.Extensions().rbegin(); extension != kind.Extensions().rend(); ++extension) {
        std::string upper(*extension), first(*extension);
        // The cast to unsigned char comes first because toupper is undefined for negative values
        // other than EOF, and char may be signed.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        first[0] = upper[0];
        // For "jpg" this adds picture.jpg, PICTURE.JPG and Picture.Jpg. Each name has a single
        // dot, which the test below uses to find the extension.
        names.insert(names.end(), {"picture." + std::string(*extension), "PICTURE." + upper, "Picture." + first});
    }
    return names;
}

TEST(PictureKinds, EachLoadsByItsExtensionWithoutRegardToCase)
{
    test::TempFolder folder;
    for (const PictureKind& kind : PictureKinds()) {
        const KindFixture fixture = FixtureFor(kind);
        for (const std::string& name : NamesFor(kind)) {
            SCOPED_TRACE(name);
            test::WriteFile(name, fixture.bytes);
            // A new picture for each name, so that a graphic left from the name before cannot
            // satisfy the checks.
            TPicture picture;
            // Both branches end with a loaded picture, so the checks after them serve either way
            // of loading. The refusal quotes the extension in the case it was written in, which is
            // why the expected text is cut from the name itself.
            if (!kind.readByWindow) {
                // The window keeps to its own kinds; the command line reads it.
                EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromFile(name); }),
                          "Unknown picture file extension (." + name.substr(name.find('.') + 1) + ")");
                EXPECT_EQ(picture.Graphic(), nullptr);
                picture.LoadFromFileByContent(name);
            } else {
                picture.LoadFromFile(name);
            }
            ASSERT_NE(picture.Graphic(), nullptr);
            EXPECT_EQ(picture.Graphic()->Kind(), kind.graphic);
            EXPECT_EQ(picture.Width(), fixture.width);
            EXPECT_EQ(picture.Height(), fixture.height);
            // Tile files and frame buffer files count as bitmaps here too, as their kinds carry
            // the Bitmap class.
            EXPECT_EQ(picture.Bitmap() != nullptr, kind.graphic == TGraphicKind::Bitmap);
            // On a file system that ignores case the three spellings are one file; removing it
            // makes the next name a new file with its own spelling.
            std::filesystem::remove(name);
        }
    }
}

TEST(PictureKinds, MetafilesAreToldByTheirContent)
{
    // An enhanced metafile saved as .wmf, as some programs do, still loads.
    TPicture picture;
    // The extension is given with its dot here and without it in other tests; LoadFromBytes takes
    // both forms.
    picture.LoadFromBytes(".wmf", FixtureFor(*FindPictureKind("emf")).bytes);
    const auto* metafile = dynamic_cast<const TMetafile*>(picture.Graphic());
    ASSERT_NE(metafile, nullptr);
    EXPECT_TRUE(metafile->Enhanced());
}

TEST(PictureKinds, BrokenFilesGiveTheirKindsMessageAndKeepTheEarlierPicture)
{
    test::TempFolder folder;
    // These bytes carry no signature, so even the loader that goes by content falls back on the
    // extension, and each kind's own reader gets to refuse them.
    const tools::Bytes junk(64, 0x5A);
    TPicture picture;
    picture.LoadFromBytes("ico", FixtureFor(*FindPictureKind("ico")).bytes);
    // Kept only to compare addresses: an unchanged pointer shows that a failed load did not
    // replace the graphic.
    const TGraphic* earlier = picture.Graphic();
    for (const PictureKind& kind : PictureKinds()) {
        const std::string name = NamesFor(kind).back();
        // The extension is asked before the class, as the class would give only the bitmap or PNG
        // wording for these kinds. The prefix "ti" covers tif and tiff, and "hei" covers heic and
        // heif.
        const std::string message = kind.Extension() == "bin"    ? "Tile file is not valid"
                                    : kind.Extension() == "bgr"  ? "Frame buffer file is not valid"
                                    : kind.Extension() == "webp" ? "WebP image is not valid"
                                    : kind.Extension() == "gif"  ? "GIF image is not valid"
                                    : kind.Extension() == "avif" ? "AVIF image is not valid"
                                    : kind.Extension().starts_with("ti") ? "TIFF image is not valid"
                                    : kind.Extension().starts_with("hei") ? "HEIC image is not valid"
                                                               : BrokenMessageFor(kind.graphic);
        test::WriteFile(name, junk);
        // Kinds the window does not read would be refused for their extension, not their content,
        // so they are tried by content alone.
        if (kind.readByWindow) {
            EXPECT_TRUE(test::StartsWith(test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromFile(name); }), message))
                << name;
        }
        // Loading by content puts the file's name in front, and for a JPEG wraps the library's
        // number in a sentence, where the window gives the number alone.
        EXPECT_TRUE(test::StartsWith(
            test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromFileByContent(name); }),
            name + ": " + (kind.graphic == TGraphicKind::Jpeg ? "JPEG image is not valid (JPEG error #" : message)))
            << name;
        EXPECT_EQ(picture.Graphic(), earlier) << name;
    }
}

using namespace std::string_view_literals;

// The first bytes of kinds that are recognised but not read.
tools::Bytes Leading(std::string_view text, std::size_t size = 64)
{
    // Copied by the view's length, not up to a zero byte, so signatures with zeros inside survive
    // if the view was built with its full length.
    tools::Bytes bytes(text.begin(), text.end());
    // The larger of the two sizes, so that a text longer than `size` is padded with nothing but
    // never cut.
    bytes.resize(std::max(size, bytes.size()), 0);
    return bytes;
}

// Compared as a whole with the message, so a kind added, renamed or moved in the table must be
// changed here in the same order and wording.
const std::string kKindsRead = "JPEG Image File (.jpg, .jpeg), Bitmaps (.bmp), Icons (.ico), Enhanced Metafiles (.emf), "
                               "Metafiles (.wmf), PNG Images (.png), GBARunner2 border tiles (.bin), open_agb_firm borders (.bgr), "
                               "WebP Images (.webp), GIF Images (.gif), "
                               "TIFF Images (.tif, .tiff), AVIF Images (.avif) and HEIC Images (.heic, .heif)";

TEST(PictureKinds, ByContentTheBytesDecideOverTheName)
{
    // Each kind with a signature loads under a name that says another kind,
    // or none; a kind without one (metafiles, tile files, frame buffer
    // files) by its extension.
    test::TempFolder folder;
    for (const PictureKind& kind : PictureKinds()) {
        const KindFixture fixture = FixtureFor(kind);
        // Asked of the fixture's bytes alone, then held against the list of kinds without a
        // signature; the names below depend on the answer.
        const bool hasSignature = RecognisePictureBytes(fixture.bytes).kind != nullptr;
        EXPECT_EQ(hasSignature,
                  kind.graphic != TGraphicKind::Metafile && kind.Extension() != "bin" && kind.Extension() != "bgr")
            << kind.Extension();
        // A recognised file gets a misleading name and one without an extension. The others need
        // their extension to be known at all, so only its file name's case varies.
        const std::string names[] = {hasSignature ? "saved.wmf" : "Saved." + std::string(kind.Extension()),
                                     hasSignature ? "no-extension" : "saved." + std::string(kind.Extension())};
        for (const std::string& name : names) {
            SCOPED_TRACE(name + " holding ." + std::string(kind.Extension()));
            test::WriteFile(name, fixture.bytes);
            TPicture picture;
            picture.LoadFromFileByContent(name);
            ASSERT_NE(picture.Graphic(), nullptr);
            EXPECT_EQ(picture.Graphic()->Kind(), kind.graphic);
            EXPECT_EQ(picture.Width(), fixture.width);
            EXPECT_EQ(picture.Height(), fixture.height);
        }
        if (!hasSignature) {
            // The name "tiles" has no extension, so neither the bytes nor the name can tell the
            // kind.
            EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { TPicture().LoadFromBytesByContent("tiles", fixture.bytes); }),
                      "tiles: Unknown kind of picture; the kinds read are " + kKindsRead)
                << kind.Extension();
        }
    }
    // "BM" alone does not make a bitmap: a tile file whose first colour is
    // 0x4D42 is still read by its name.
    tools::Bytes tiles = FixtureFor(*FindPictureKind("bin")).bytes;
    // Colours are stored low byte first: 'B' is 0x42 and 'M' is 0x4D, giving 0x4D42.
    tiles[0] = 'B';
    tiles[1] = 'M';
    TPicture picture;
    picture.LoadFromBytesByContent("border.bin", tiles);
    EXPECT_EQ(picture.Width(), 256);
}

TEST(PictureKinds, ByContentEveryErrorNamesTheFile)
{
    tools::Bytes brokenBitmap = Leading("BM");
    // The file header takes 14 bytes, so this is the low byte of the size field that follows it.
    // With it the bytes are taken for a bitmap in spite of the .png name, while the width and
    // height stay zero.
    brokenBitmap[14] = 40;  // an information header's size, then nothing of use
    tools::Bytes brokenPng = tools::MakePng(7, 3, [](int, int) { return 0xFF00FF00u; });
    // The signature takes 8 bytes and the IHDR chunk 25, together 33. Cutting at 40 leaves 7 of
    // the 8 bytes that hold the next chunk's length and type.
    brokenPng.resize(40);
    // The first four bytes give the box's length, 0x18 = 24, the whole text. The literal is split
    // after \x18 because the f of "ftyp" is a hex digit and would be read as part of the escape.
    tools::Bytes heif = Leading(std::string_view("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
    // Here the main brand is the general mif1, and avif stands only in the list of compatible
    // brands, so that list has to be searched to name the kind. The length is 0x1C = 28.
    tools::Bytes avif = Leading(std::string_view("\0\0\0\x1C" "ftypmif1\0\0\0\0mif1avifmiaf", 28));
    struct Case {
        std::string name;
        tools::Bytes bytes;
        std::string message;  // its start
    };
    // Texts with zeros inside are given as views of known length; a plain literal would end at its
    // first zero and lose the rest of the signature. The WAVE entry shows that RIFF alone does not
    // make a WebP.
    const Case cases[] = {
        {"photo.jpg", Leading("\xFF\xD8\xFF\xE0"), "photo.jpg: JPEG image is not valid (JPEG error #"},
        {"photo.png", brokenBitmap, "photo.png: Bitmap image is not valid"},
        {"cut.png", brokenPng, "cut.png: PNG image is incomplete (the file ends inside a chunk's header)"},
        {"art.ico", Leading("\x5A"), "art.ico: Icon image is not valid"},
        {"shapes.emf", Leading("\x5A"), "shapes.emf: Metafile is not valid"},
        {"notes.txt", Leading("Dear diary"), "notes.txt: Unknown kind of picture; the kinds read are " + kKindsRead},
        {"anim.png", Leading("GIF89a"), "anim.png: GIF image is not valid"},
        {"old.gif", Leading("GIF87a"), "old.gif: GIF image is not valid"},
        {"web.jpg", Leading("RIFF\x10\0\0\0WEBPVP8 "sv), "web.jpg: WebP image is not valid"},
        {"scan.tif", Leading(std::string_view("II*\0", 4)), "scan.tif: TIFF image is not valid"},
        {"scan.jpg", Leading(std::string_view("MM\0*", 4)), "scan.jpg: TIFF image is not valid"},
        {"phone.heic", heif, "phone.heic: HEIC image is not valid"},
        {"phone.avif", avif, "phone.avif: AVIF image is not valid"},
        {"riff.wav", Leading("RIFF\x10\0\0\0WAVEfmt "sv), "riff.wav: Unknown kind of picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPicture picture;
        const std::string message = test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromBytesByContent(c.name, c.bytes); });
        EXPECT_TRUE(test::StartsWith(message, c.message)) << message;
        EXPECT_EQ(picture.Graphic(), nullptr);
    }
    // The window's way keeps its words: no file name, the library's number.
    TPicture picture;
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromBytes("bmp", brokenBitmap); }),
              "Bitmap image is not valid");
    EXPECT_TRUE(test::StartsWith(
        test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromBytes("jpg", Leading("\xFF\xD8\xFF\xE0")); }),
        "JPEG error #"));
}

TEST(PictureKinds, CreateStopsBeforeTouchingTheOutput)
{
    test::TempFolder folder;
    // Template and loader are both in place, so that the refusal expected below comes from the
    // picture and not from a missing input.
    test::WriteFile(kTemplateFileName, test::MakeRasterTemplate());
    test::WriteFile(kLoaderFileName, test::kFixtureLoader);
    const tools::Bytes earlier(100, 0xEE);
    test::WriteFile(kOutputFileName, earlier);
    for (const PictureKind& kind : PictureKinds()) {
        // Bitmaps are what the build accepts, and the kinds the window does not read cannot be
        // loaded by the call below.
        if (kind.graphic == TGraphicKind::Bitmap || !kind.readByWindow)
            continue;
        SCOPED_TRACE(kind.Extension());
        TImage preview;
        preview.Picture.LoadFromBytes(kind.Extension(), FixtureFor(kind).bytes);
        // Taken after the picture is loaded and just before the job runs, so any file the job adds
        // or removes shows as a difference.
        const auto before = test::FolderEntries(folder.Path());
        EXPECT_EQ(test::MessageOf<EInvalidOperation>([&] { RunBorderJob(BorderSettings{}, preview.Picture); }),
                  "Can only modify an image if it contains a bitmap");
        EXPECT_EQ(test::ReadFile(kOutputFileName), earlier);
        EXPECT_EQ(test::FolderEntries(folder.Path()), before);
    }
}

}  // namespace
}  // namespace tamarell
