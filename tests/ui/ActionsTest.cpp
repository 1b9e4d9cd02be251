// The three things a user can do in the window, as they would do them.
#include "builder/BorderCartridge.h"
#include "platform/Exception.h"
#include "platform/qt/TImageControl.h"
#include "platform/qt/TLabelControl.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/WindowFixture.h"
#include "tools/BmpWriter.h"
#include "platform/SampleFrame.h"
#include "ui/resources/WindowPictures.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace tamarell {
namespace {

const Bytes kLoader = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TColor Stripes(int x, int y) { return RGB(x & 0xFF, y & 0xFF, (x + y) & 0xFF); }

class Actions : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        test::WriteFile(kTemplateFileName, test::MakeRasterTemplate());
        test::WriteFile(kLoaderFileName, kLoader);
        test::WriteFile("border.bmp", tools::MakeBmp24(256, 192, Stripes));
        test::WriteFile("large.bmp", tools::MakeBmp24(300, 250, Stripes));
        test::WriteFile("broken.bmp", Bytes{'B', 'M', 1, 2, 3});
        test::WriteFile("photo.jpg", Bytes(LcdGamesJpeg().begin(), LcdGamesJpeg().end()));
    }

    static CartridgeImage Expected(const TImage& picture)
    {
        return AssembleBorderCartridge(test::MakeRasterTemplate(), kLoader, CaptureBorderRaster(picture));
    }

    // The box a failed load shows: the picture layer's own words for it.
    static QString LoadFailureText(const QString& fileName)
    {
        try {
            TPicture().LoadFromFile(fileName.toStdString());
        } catch (const Exception& failure) {
            return QString::fromStdString(ErrorBoxText(failure.Message()));
        }
        return QStringLiteral("(loaded)");
    }

    const TGraphic* Shown() const { return form_->Image1->Image().Picture.Graphic(); }
};

TEST_F(Actions, CreateBeforeChoosingBuildsTheSampleFrameLikeTheCommandLine)
{
    Click(form_->Button3);
    EXPECT_TRUE(errors_.boxes.empty());
    EXPECT_FALSE(Button3Bold());
    const Bytes built = test::ReadFile(kOutputFileName);

    TImage sample;
    sample.Picture.LoadFromBytes("bmp", SampleFrameBmp());
    EXPECT_EQ(built, Expected(sample));

    std::filesystem::create_directory("cli");
    std::filesystem::copy_file(kTemplateFileName, std::filesystem::path("cli") / kTemplateFileName);
    std::filesystem::copy_file(kLoaderFileName, std::filesystem::path("cli") / kLoaderFileName);
    const std::string command = std::string("cd cli && '") + TAMARELL_CLI + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test::ReadFile(std::filesystem::path("cli") / kOutputFileName), built);
}

TEST_F(Actions, ChoosingShowsThePictureAtItsSizeAndCreateBuildsFromIt)
{
    Choose(InFolder("large.bmp"));
    EXPECT_EQ(chooserRuns_, 1);
    EXPECT_TRUE(errors_.boxes.empty());
    EXPECT_TRUE(Button3Bold());
    EXPECT_EQ(form_->Image1->size(), QSize(300, 250));
    // Still below everything created after it.
    EXPECT_EQ(form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).first(), form_->Image1);
    const QImage screen = form_->grab().toImage();
    EXPECT_EQ(screen.pixel(12, 170), qRgb(212, 208, 200));
    EXPECT_EQ(screen.pixel(100, 220), qRgb(100, 220, 320 & 0xFF)) << "the picture shows beyond 256 x 192";

    Click(form_->Button3);
    EXPECT_TRUE(errors_.boxes.empty());
    EXPECT_FALSE(Button3Bold());
    EXPECT_EQ(test::ReadFile(kOutputFileName), Expected(form_->Image1->Image()));

    // Once more: the same output, and the caption stays normal.
    const Bytes first = test::ReadFile(kOutputFileName);
    Click(form_->Button3);
    EXPECT_FALSE(Button3Bold());
    EXPECT_EQ(test::ReadFile(kOutputFileName), first);
}

TEST_F(Actions, CancellingKeepsThePictureAndTheCaptionStyle)
{
    const TGraphic* sample = Shown();
    Choose(std::nullopt);
    EXPECT_EQ(Shown(), sample);
    EXPECT_FALSE(Button3Bold());

    Choose(InFolder("border.bmp"));
    const TGraphic* chosen = Shown();
    ASSERT_NE(chosen, sample);
    Choose(std::nullopt);
    EXPECT_EQ(Shown(), chosen);
    EXPECT_TRUE(Button3Bold());
    EXPECT_EQ(chooserRuns_, 3);
    EXPECT_TRUE(errors_.boxes.empty());
}

TEST_F(Actions, AFailedLoadIsShownAndKeepsThePictureAndEitherCaptionStyle)
{
    const char* failing[] = {"broken.bmp", "missing.bmp", "picture.gif", "photo.jpg.txt"};
    for (bool bold : {false, true}) {
        if (bold)
            Choose(InFolder("border.bmp"));
        const TGraphic* before = Shown();
        const QSize size = form_->Image1->size();
        for (const char* name : failing) {
            SCOPED_TRACE(name);
            errors_.boxes.clear();
            Choose(InFolder(name));
            ASSERT_EQ(errors_.boxes.size(), 1u);
            EXPECT_EQ(errors_.boxes[0].caption, "Tamarell");
            EXPECT_EQ(errors_.boxes[0].text, LoadFailureText(InFolder(name)));
            if (std::string_view(name) == "broken.bmp") {
                EXPECT_EQ(errors_.boxes[0].text, "Bitmap image is not valid.");
            }
            EXPECT_EQ(Shown(), before);
            EXPECT_EQ(form_->Image1->size(), size);
            EXPECT_EQ(Button3Bold(), bold);
        }
    }
}

TEST_F(Actions, APictureThatIsNoBitmapIsShownButCreateStopsBeforeWriting)
{
    Choose(InFolder("photo.jpg"));
    ASSERT_TRUE(errors_.boxes.empty());
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->Kind(), TGraphicKind::Jpeg);
    EXPECT_EQ(form_->Image1->size(), QSize(260, 124));
    EXPECT_TRUE(Button3Bold());

    Click(form_->Button3);
    ASSERT_EQ(errors_.boxes.size(), 1u);
    EXPECT_EQ(errors_.boxes[0].text, "Can only modify an image if it contains a bitmap.");
    EXPECT_FALSE(Button3Bold());
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));
}

TEST_F(Actions, AFailedBuildIsShownAndTheWindowGoesOn)
{
    // A template too short to be a cartridge: the build refuses it by name.
    test::WriteFile(kTemplateFileName, Bytes(16, 0));
    Choose(InFolder("border.bmp"));
    const TGraphic* chosen = Shown();
    Click(form_->Button3);
    ASSERT_EQ(errors_.boxes.size(), 1u);
    EXPECT_EQ(errors_.boxes[0].caption, "Tamarell");
    EXPECT_TRUE(errors_.boxes[0].text.contains(kTemplateFileName)) << errors_.boxes[0].text.toStdString();
    EXPECT_FALSE(Button3Bold());
    EXPECT_EQ(Shown(), chosen);
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));

    // The window still works: with a good template Create succeeds.
    test::WriteFile(kTemplateFileName, test::MakeRasterTemplate());
    Click(form_->Button3);
    EXPECT_EQ(errors_.boxes.size(), 1u);
    EXPECT_EQ(test::ReadFile(kOutputFileName), Expected(form_->Image1->Image()));
}

TEST_F(Actions, TheContactLineOpensAMailToTheMaker)
{
    Click(form_->Label7);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].toString(), "mailto:kestrin@example.com?subject=Kestrin");
    EXPECT_TRUE(errors_.boxes.empty());

    // A press that is released elsewhere is no click.
    QTest::mousePress(form_->Label7, Qt::LeftButton);
    QTest::mouseRelease(form_->Label7, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(opened_.size(), 1u);
}

}  // namespace
}  // namespace tamarell
