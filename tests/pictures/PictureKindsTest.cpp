// The picture kinds other than bitmaps, as the window loads them by name
// and as the build refuses them.
#include "platform/Picture.h"

#include "builder/BorderCartridge.h"
#include "platform/Exception.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

namespace tamarell {
namespace {

struct KindFile {
    const char* name;
    TGraphicKind kind;
    int width;
    int height;
};

tools::Bytes FixtureFor(const std::string& name)
{
    const std::string lower = [&] {
        std::string s = name.substr(name.rfind('.') + 1);
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    if (lower == "jpg" || lower == "jpeg")
        return tools::MakeJpeg(20, 10, [](int, int) { return RGB(0, 128, 255); });
    if (lower == "ico") {
        tools::IconImage image{.width = 16, .height = 8, .bitCount = 24};
        image.pixelAt = [](int, int) { return RGB(9, 9, 9); };
        return tools::MakeIcon({image});
    }
    if (lower == "emf")
        return tools::EmfWriter({0, 0, 29, 14}, {0, 0, 0, 0}).Record(43, {0, 0, 10, 10}).Finish();
    // 2 x 1 inches at 48 pixels an inch in its own units: 192 x 96 pixels.
    return tools::WmfWriter(tools::PlaceableHeader{0, 0, 96, 48, 48}).Finish();
}

const KindFile kFiles[] = {
    {"photo.jpg", TGraphicKind::Jpeg, 20, 10},   {"PHOTO.JPG", TGraphicKind::Jpeg, 20, 10},
    {"photo.Jpeg", TGraphicKind::Jpeg, 20, 10},  {"icon.ico", TGraphicKind::Icon, 16, 8},
    {"ICON.ICO", TGraphicKind::Icon, 16, 8},     {"drawing.emf", TGraphicKind::Metafile, 30, 15},
    {"DRAWING.EMF", TGraphicKind::Metafile, 30, 15}, {"drawing.wmf", TGraphicKind::Metafile, 192, 96},
    {"Drawing.WMF", TGraphicKind::Metafile, 192, 96},
};

TEST(PictureKinds, EachLoadsByItsExtensionWithoutRegardToCase)
{
    test::TempFolder folder;
    for (const KindFile& file : kFiles) {
        SCOPED_TRACE(file.name);
        test::WriteFile(file.name, FixtureFor(file.name));
        TPicture picture;
        picture.LoadFromFile(file.name);
        ASSERT_NE(picture.Graphic(), nullptr);
        EXPECT_EQ(picture.Graphic()->Kind(), file.kind);
        EXPECT_EQ(picture.Width(), file.width);
        EXPECT_EQ(picture.Height(), file.height);
        EXPECT_EQ(picture.Bitmap(), nullptr);
    }
}

TEST(PictureKinds, MetafilesAreToldByTheirContent)
{
    // An enhanced metafile saved as .wmf, as some programs do, still loads.
    TPicture picture;
    picture.LoadFromBytes(".wmf", FixtureFor("x.emf"));
    const auto* metafile = dynamic_cast<const TMetafile*>(picture.Graphic());
    ASSERT_NE(metafile, nullptr);
    EXPECT_TRUE(metafile->Enhanced());
}

TEST(PictureKinds, BrokenFilesGiveTheirKindsMessageAndKeepTheEarlierPicture)
{
    test::TempFolder folder;
    test::WriteFile("good.ico", FixtureFor("good.ico"));
    const tools::Bytes junk(64, 0x5A);
    TPicture picture;
    picture.LoadFromFile("good.ico");
    const TGraphic* earlier = picture.Graphic();
    const std::pair<const char*, std::string> cases[] = {
        {"bad.JPG", "JPEG error #"},  // the number is the library's; JpegDecoderTest checks which
        {"bad.jpeg", "JPEG error #"},
        {"bad.Ico", "Icon image is not valid"},
        {"bad.emf", "Metafile is not valid"},
        {"bad.WMF", "Metafile is not valid"},
    };
    for (const auto& [name, message] : cases) {
        test::WriteFile(name, junk);
        try {
            picture.LoadFromFile(name);
            ADD_FAILURE() << name << " loaded";
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(std::string(error.what()).substr(0, message.size()), message) << name;
        }
        EXPECT_EQ(picture.Graphic(), earlier) << name;
    }
}

TEST(PictureKinds, CreateStopsBeforeTouchingTheOutput)
{
    test::TempFolder folder;
    test::WriteFile(kTemplateFileName, test::MakeRasterTemplate());
    test::WriteFile(kLoaderFileName, tools::Bytes(20, 0x55));
    const tools::Bytes earlier(100, 0xEE);
    test::WriteFile(kOutputFileName, earlier);
    for (const KindFile& file : kFiles) {
        SCOPED_TRACE(file.name);
        test::WriteFile(file.name, FixtureFor(file.name));
        TImage preview;
        preview.Picture.LoadFromFile(file.name);
        const auto before = test::FolderEntries(folder.Path());
        try {
            BuildBorderCartridge(preview);
            ADD_FAILURE() << "the build succeeded";
        } catch (const EInvalidOperation& error) {
            EXPECT_STREQ(error.what(), "Can only modify an image if it contains a bitmap");
        }
        EXPECT_EQ(test::ReadFile(kOutputFileName), earlier);
        EXPECT_EQ(test::FolderEntries(folder.Path()), before);
    }
}

}  // namespace
}  // namespace tamarell
