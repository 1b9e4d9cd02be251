// The three things a user can do in the window, as they would do them.
#include "builder/BorderCartridge.h"
#include "files/Exception.h"
#include "pictures/SampleFrame.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tests/support/PeakMemory.h"
#include "tests/ui/WindowFixture.h"
#include "tools/BmpWriter.h"
#include "ui/resources/WindowPictures.h"
#include "ui/toolkit/TButtonControl.h"
#include "ui/toolkit/TImageControl.h"
#include "ui/toolkit/TLabelControl.h"

#include <QPushButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace tamarell {
namespace {

TColor Stripes(int x, int y) { return RGB(x & 0xFF, y & 0xFF, (x + y) & 0xFF); }

class Actions : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        test::WriteFile(kTemplateFileName, test::MakeRasterTemplate());
        test::WriteFile(kLoaderFileName, test::kFixtureLoader);
        test::WriteFile("border.bmp", tools::MakeBmp24(256, 192, Stripes));
        test::WriteFile("large.bmp", tools::MakeBmp24(300, 250, Stripes));
        test::WriteFile("broken.bmp", Bytes{'B', 'M', 1, 2, 3});
        test::WriteFile("photo.jpg", Bytes(LcdGamesJpeg().begin(), LcdGamesJpeg().end()));
    }

    // The box a failed load shows: the picture layer's own words for it.
    static QString LoadFailureText(const QString& fileName)
    {
        return QString::fromStdString(
            ErrorBoxText(test::MessageOf<Exception>([&] { TPicture().LoadFromFile(fileName.toStdString()); })));
    }

    const TGraphic* Shown() const { return window_->BorderPreview->Image().Picture.Graphic(); }
};

TEST_F(Actions, CreateBeforeChoosingBuildsTheSampleFrameLikeTheCommandLine)
{
    Click(window_->CreateButton);
    EXPECT_TRUE(errors_.boxes.empty());
    EXPECT_FALSE(CreateBold());
    const Bytes built = test::ReadFile(kOutputFileName);

    TImage sample;
    sample.Picture.LoadFromBytes("bmp", SampleFrameBmp());
    EXPECT_EQ(built, test::ExpectedCartridge(sample));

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
    EXPECT_TRUE(CreateBold());
    EXPECT_EQ(window_->BorderPreview->size(), QSize(300, 250));
    // Still below everything created after it.
    EXPECT_EQ(window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).first(), window_->BorderPreview);
    const QImage screen = window_->grab().toImage();
    EXPECT_EQ(screen.pixel(12, 170), qRgb(212, 208, 200));
    EXPECT_EQ(screen.pixel(100, 220), qRgb(100, 220, 320 & 0xFF)) << "the picture shows beyond 256 x 192";

    Click(window_->CreateButton);
    EXPECT_TRUE(errors_.boxes.empty());
    EXPECT_FALSE(CreateBold());
    EXPECT_EQ(test::ReadFile(kOutputFileName), test::ExpectedCartridge(window_->BorderPreview->Image()));

    // Once more: the same output, and the caption stays normal.
    const Bytes first = test::ReadFile(kOutputFileName);
    Click(window_->CreateButton);
    EXPECT_FALSE(CreateBold());
    EXPECT_EQ(test::ReadFile(kOutputFileName), first);
}

// A picture larger than the window is held once, as the core decoded it:
// only the part that can be seen is converted for drawing beside it, and it
// shows as before, wherever it is drawn.
TEST_F(Actions, ALargePictureIsHeldOnceAndShowsWhole)
{
    constexpr int kSide = 4096;
    constexpr std::uint64_t kDecodedBytes = std::uint64_t{kSide} * kSide * 4;
    tools::BmpLayout layout;  // RLE8 whose stream ends at once: a few bytes
    layout.width = kSide;
    layout.height = kSide;
    layout.bitCount = 8;
    layout.compression = 1;
    layout.palette = {RGB(10, 20, 30)};
    layout.pixels = {0, 1};
    test::WriteFile("huge.bmp", tools::MakeBmp(layout));
    const std::uint64_t before = test::ResidentBytes();
    Choose(InFolder("huge.bmp"));
    ASSERT_TRUE(errors_.boxes.empty());
    ASSERT_EQ(window_->BorderPreview->size(), QSize(kSide, kSide));
    window_->grab();  // painted once, as the user sees it
    const std::uint64_t grew = test::ResidentBytes() - std::min(before, test::ResidentBytes());
    // Held twice would be two decoded pictures; the half beyond one leaves
    // room for what the sanitizers' allocator keeps around each block.
    EXPECT_LT(grew, kDecodedBytes + kDecodedBytes / 2) << "the picture is held twice";

    const int width = 400, height = 500;  // past the window's 257 x 409 both ways
    test::WriteFile("tall.bmp", tools::MakeBmp24(width, height, Stripes));
    Choose(InFolder("tall.bmp"));
    const QImage window = window_->grab().toImage();
    EXPECT_EQ(window.pixel(256, 220), qRgb(256 & 0xFF, 220, (256 + 220) & 0xFF)) << "the window's last column";
    const QImage control = window_->BorderPreview->grab().toImage();
    for (const QPoint at : {QPoint(0, 0), QPoint(256, 408), QPoint(width - 1, height - 1), QPoint(300, 100)})
        EXPECT_EQ(control.pixel(at), qRgb(at.x() & 0xFF, at.y() & 0xFF, (at.x() + at.y()) & 0xFF)) << at.x() << "," << at.y();
}

TEST_F(Actions, CancellingKeepsThePictureAndTheCaptionStyle)
{
    const TGraphic* sample = Shown();
    Choose(std::nullopt);
    EXPECT_EQ(Shown(), sample);
    EXPECT_FALSE(CreateBold());

    Choose(InFolder("border.bmp"));
    const TGraphic* chosen = Shown();
    ASSERT_NE(chosen, sample);
    Choose(std::nullopt);
    EXPECT_EQ(Shown(), chosen);
    EXPECT_TRUE(CreateBold());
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
        const QSize size = window_->BorderPreview->size();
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
            EXPECT_FALSE(errors_.boxes[0].busyCursor);
            EXPECT_EQ(Shown(), before);
            EXPECT_EQ(window_->BorderPreview->size(), size);
            EXPECT_EQ(CreateBold(), bold);
        }
    }
}

TEST_F(Actions, APictureThatIsNoBitmapIsShownButCreateStopsBeforeWriting)
{
    Choose(InFolder("photo.jpg"));
    ASSERT_TRUE(errors_.boxes.empty());
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->Kind(), TGraphicKind::Jpeg);
    EXPECT_EQ(window_->BorderPreview->size(), QSize(260, 124));
    EXPECT_TRUE(CreateBold());

    Click(window_->CreateButton);
    ASSERT_EQ(errors_.boxes.size(), 1u);
    EXPECT_EQ(errors_.boxes[0].text, "Can only modify an image if it contains a bitmap.");
    EXPECT_FALSE(CreateBold());
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));
}

TEST_F(Actions, AFailedBuildIsShownAndTheWindowGoesOn)
{
    // A template too short to be a cartridge: the build refuses it by name.
    test::WriteFile(kTemplateFileName, Bytes(16, 0));
    Choose(InFolder("border.bmp"));
    const TGraphic* chosen = Shown();
    Click(window_->CreateButton);
    ASSERT_EQ(errors_.boxes.size(), 1u);
    EXPECT_EQ(errors_.boxes[0].caption, "Tamarell");
    EXPECT_TRUE(errors_.boxes[0].text.contains(kTemplateFileName)) << errors_.boxes[0].text.toStdString();
    EXPECT_FALSE(CreateBold());
    EXPECT_EQ(Shown(), chosen);
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));

    // The window still works: with a good template Create succeeds.
    test::WriteFile(kTemplateFileName, test::MakeRasterTemplate());
    Click(window_->CreateButton);
    EXPECT_EQ(errors_.boxes.size(), 1u);
    EXPECT_EQ(test::ReadFile(kOutputFileName), test::ExpectedCartridge(window_->BorderPreview->Image()));
}

TEST_F(Actions, TheContactLineOpensAMailToTheMaker)
{
    Click(window_->ContactLink);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].toString(), "mailto:kestrin@example.com?subject=Kestrin");
    EXPECT_TRUE(errors_.boxes.empty());

    // A press that is released elsewhere is no click.
    QTest::mousePress(window_->ContactLink, Qt::LeftButton);
    QTest::mouseRelease(window_->ContactLink, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(Actions, TheContactLineSaysSoWhenNoProgramTakesTheLink)
{
    openerAnswer_ = false;
    Click(window_->ContactLink);
    ASSERT_EQ(opened_.size(), 1u);
    ASSERT_EQ(errors_.boxes.size(), 1u);
    EXPECT_EQ(errors_.boxes[0].caption, "Tamarell");
    EXPECT_EQ(errors_.boxes[0].text,
              "No program is set up to open the link mailto:kestrin@example.com?subject=Kestrin.");

    // The window goes on: with a mail program the next click opens it.
    openerAnswer_ = true;
    Click(window_->ContactLink);
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_EQ(errors_.boxes.size(), 1u);
}

// Notes each paint of a window's controls, and each resize of one of them,
// with what the user saw at that moment.
class WatchWindow : public QObject {
public:
    struct Seen {
        QObject* control;
        QEvent::Type event;
        bool busyCursor;
        const TGraphic* picture;  // in BorderPreview
        bool bold;                // CreateButton's caption
    };

    explicit WatchWindow(BorderWindow& window) : window_(window)
    {
        // Whatever was waiting to be painted is painted before the user acts.
        QCoreApplication::processEvents();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WatchWindow() override { QCoreApplication::instance()->removeEventFilter(this); }

    std::vector<Seen> seen;

    // Whether `control` was painted with the busy cursor showing, while
    // `check` held for what the window showed.
    template <class Check>
    bool PaintedBusy(QObject* control, Check check) const
    {
        return std::ranges::any_of(seen, [&](const Seen& s) {
            return s.control == control && s.event == QEvent::Paint && s.busyCursor && check(s);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* control = qobject_cast<QWidget*>(watched);
        if ((event->type() == QEvent::Paint || event->type() == QEvent::Resize) && control &&
            (control == &window_ || window_.isAncestorOf(control)))
            seen.push_back({watched, event->type(), test::BusyCursorShown(),
                            window_.BorderPreview->Image().Picture.Graphic(), window_.CreateButton->font().bold()});
        return false;
    }

private:
    BorderWindow& window_;
};

// A picture that notes whether the busy cursor shows each time its kind is
// asked for, as the build does before reading it. Not a bitmap: the build
// then stops. It has no size, so the window draws nothing of it (it is no
// real metafile to draw).
class WatchingGraphic : public TGraphic {
public:
    TGraphicKind Kind() const override
    {
        busyCursor.push_back(test::BusyCursorShown());
        return TGraphicKind::Metafile;
    }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    mutable std::vector<bool> busyCursor;
};

// A large picture takes seconds to load and a build a while: the window is
// repainted first (no ghost of the closed chooser, the caption already
// normal) and the busy cursor shows until the work ends, error box excluded.
TEST_F(Actions, LoadingAndBuildingRepaintTheWindowFirstAndShowTheBusyCursor)
{
    const TGraphic* sample = Shown();
    {
        WatchWindow watch(*window_);
        Choose(InFolder("large.bmp"));
        EXPECT_TRUE(watch.PaintedBusy(window_.get(), [&](const auto& s) { return s.picture == sample; }))
            << "no repaint between the chooser closing and the load";
        // BorderPreview takes the picture's size as the load ends.
        EXPECT_TRUE(std::ranges::any_of(watch.seen, [&](const auto& s) {
            return s.control == window_->BorderPreview && s.event == QEvent::Resize && s.busyCursor;
        })) << "the load ran without the busy cursor";
        EXPECT_FALSE(test::BusyCursorShown());
        EXPECT_TRUE(CreateBold());
    }
    {
        WatchWindow watch(*window_);
        Click(window_->CreateButton);
        EXPECT_TRUE(watch.PaintedBusy(window_->CreateButton, [](const auto& s) { return !s.bold; }))
            << "the normal caption was not shown before the build";
        EXPECT_FALSE(test::BusyCursorShown());
        EXPECT_TRUE(errors_.boxes.empty());
    }
    // The build itself runs under the busy cursor; the box for its failure does not.
    auto watching = std::make_shared<WatchingGraphic>();
    window_->BorderPreview->SetGraphic(watching);
    watching->busyCursor.clear();
    Click(window_->CreateButton);
    ASSERT_FALSE(watching->busyCursor.empty());
    EXPECT_TRUE(std::ranges::all_of(watching->busyCursor, [](bool busy) { return busy; }));
    ASSERT_EQ(errors_.boxes.size(), 1u);
    EXPECT_EQ(errors_.boxes[0].text, "Can only modify an image if it contains a bitmap.");
    EXPECT_FALSE(errors_.boxes[0].busyCursor);
    EXPECT_FALSE(test::BusyCursorShown());
}

struct KeyRow {
    const char* name;
    bool create;  // CreateButton, else SelectPictureButton
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Enter presses the focused button as Space does, whichever Enter key it is.
TEST_F(Actions, EnterOrSpaceOnTheFocusedButtonPressesIt)
{
    const KeyRow rows[] = {
        {"Return on SelectPictureButton", false, Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter on SelectPictureButton", false, Qt::Key_Enter, Qt::KeypadModifier},
        {"Space on SelectPictureButton", false, Qt::Key_Space, Qt::NoModifier},
        {"Return on CreateButton", true, Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter on CreateButton", true, Qt::Key_Enter, Qt::KeypadModifier},
        {"Space on CreateButton", true, Qt::Key_Space, Qt::NoModifier},
    };
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.name);
        QPushButton* button =
            row.create ? static_cast<QPushButton*>(window_->CreateButton) : window_->SelectPictureButton;
        button->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), button);
        std::filesystem::remove(kOutputFileName);
        const int runs = chooserRuns_;
        // To the focus widget, as the keyboard sends it.
        QTest::keyClick(static_cast<QWidget*>(nullptr), row.key, row.modifiers);
        EXPECT_EQ(chooserRuns_, row.create ? runs : runs + 1);
        EXPECT_EQ(std::filesystem::exists(kOutputFileName), row.create);
    }
    EXPECT_TRUE(errors_.boxes.empty());

    // With a modifier held, Enter is not a press.
    window_->SelectPictureButton->setFocus();
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(chooserRuns_, 3);
}

}  // namespace
}  // namespace tamarell
