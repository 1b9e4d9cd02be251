// The window as its layout table describes it.
#include "pictures/Picture.h"
#include "pictures/SampleFrame.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/WindowFixture.h"
#include "ui/toolkit/ScreenPlacement.h"
#include "ui/toolkit/TButtonControl.h"
#include "ui/toolkit/TImageControl.h"
#include "ui/toolkit/TLabelControl.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <QTest>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace tamarell {
namespace {

// Checks the border window against fixed tables of sizes, places, captions, fonts, colours and
// pixels. The Layout tests read the window that the WindowTest fixture keeps in window_, first
// through its properties and then through images grabbed from it. The Placement tests do without
// the fixture: one feeds plain rectangles to FitOnScreen, the other runs the real program on
// simulated screens and parses the geometry it prints. The application's palette is shared by the
// whole process, so the dark theme test changes it only through a DesktopPalette, which puts it
// back.
class Layout : public test::WindowTest {};

// Gives the application a palette while it lives, as a desktop theme does.
class DesktopPalette {
public:
    // The initialiser saves the current palette before the body replaces it.
    explicit DesktopPalette(const QPalette& palette) : previous_(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests in the same process
    // don't inherit the theme.
    ~DesktopPalette() { QApplication::setPalette(previous_); }

private:
    QPalette previous_;
};

QPalette DarkPalette()
{
    // The two-colour constructor takes the button colour first and the window colour second:
    // Button becomes 53 and Window 42. As they differ, a failure shows which of the two came
    // through.
    QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
    // Near-white text, so that a theme colour reaching a label can't be mistaken for the black the
    // design uses.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    return dark;
}

TEST_F(Layout, TheWindowFrameCaptionSizePlaceAndFont)
{
    EXPECT_EQ(window_->windowTitle(), "Tamarell by Tovk");
    EXPECT_EQ(window_->size(), QSize(257, 409));
    EXPECT_EQ(window_->minimumSize(), QSize(257, 409));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window_->maximumSize(), QSize(257, 409));
    // For a top-level window pos() is the corner of its frame, not of its contents; the Placement
    // tests use the same point as the designed place.
    EXPECT_EQ(window_->pos(), QPoint(346, 130));
    const Qt::WindowFlags flags = window_->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window_->autoFillBackground());
    EXPECT_EQ(window_->palette().color(QPalette::Window), window_->palette().color(QPalette::Button));
    // "MS Sans Serif" 11 pixels where the system has it, else the nearest.
    const QFont font = window_->font();
    // The exact family and size are required only where the font is installed; the bounds below
    // hold for a substitute too.
    if (QFontDatabase::hasFamily("MS Sans Serif")) {
        EXPECT_EQ(font.families().value(0), "MS Sans Serif");
        EXPECT_EQ(font.pixelSize(), 11);
    }
    // pixelSize() is -1 for a font sized in points, so the lower bound also catches a font that
    // was not sized in pixels.
    EXPECT_GE(font.pixelSize(), 9);
    EXPECT_LE(font.pixelSize(), 11);
    // 13 is the height of the one-line step labels in the control table, so a taller font would be
    // cut off there.
    EXPECT_LE(QFontMetrics(font).height(), 13);
}

// Whatever font stands in, every caption shows whole within its label.
TEST_F(Layout, EveryCaptionFitsItsLabel)
{
    for (TLabelControl* label : {window_->SelectStep, window_->CreateStep, window_->FlashStep, window_->TurnOnStep,
                                 window_->InsertGameStep, window_->LcdGamesRequest, window_->ContactLink,
                                 window_->Heading}) {
        SCOPED_TRACE(label->text().toStdString());
        const QFontMetrics metrics(label->font());
        const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
        // The label's own width decides where lines break, while the 1000 rows leave the height
        // free to grow. Heading, for instance, wraps at 232 pixels and its lines together may take
        // at most 26.
        const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 1000), flags, label->text());
        EXPECT_LE(needed.width(), label->width());
        EXPECT_LE(needed.height(), label->height());
    }
}

// One expected control. The name serves only to label failures; the geometry is relative to the
// window.
struct ControlRow {
    const char* name;
    QRect geometry;
    const char* caption;  // nullptr for a picture
};

TEST_F(Layout, EveryControlInCreationAndPaintingOrderWithItsPlaceAndCaption)
{
    // The order of rows matters: row i is compared with the window's i-th direct child. A control
    // added to the window needs a row here at its place in the creation order.
    const std::vector<std::pair<QWidget*, ControlRow>> table = {
        {window_->BorderPreview, {"BorderPreview", {0, 0, 256, 192}, nullptr}},
        {window_->GameScreenPanel, {"GameScreenPanel", {8, 16, 240, 160}, nullptr}},
        {window_->SelectStep, {"SelectStep", {40, 64, 115, 13}, "1. Select a border image"}},
        {window_->CreateStep, {"CreateStep", {40, 80, 84, 13}, "2. Click on Create"}},
        {window_->FlashStep, {"FlashStep", {40, 96, 196, 13}, "3. Flash \"border.ds.gba\" to your flash cart"}},
        {window_->TurnOnStep, {"TurnOnStep", {40, 112, 192, 13}, "4. Turn on the DS, the border will appear"}},
        {window_->InsertGameStep,
         {"InsertGameStep", {40, 128, 184, 26}, "5. During the GBA boot screen quickly insert your original GBA game cartrdige"}},
        {window_->LcdGamesPhoto, {"LcdGamesPhoto", {0, 224, 257, 129}, nullptr}},
        {window_->LcdGamesRequest,
         {"LcdGamesRequest", {0, 352, 256, 39},
          "I'm looking for the following LCD games. If you happen to have any of them and would like to support "
          "Kestrin or Orrelsby, e-mail me at:"}},
        {window_->ContactLink, {"ContactLink", {72, 392, 128, 15}, kContactAddress}},
        {window_->Heading,
         {"Heading", {8, 24, 232, 26}, "How to replace the black border of GBA games on DS or DSL with an image"}},
        {window_->SelectPictureButton, {"SelectPictureButton", {0, 192, 129, 25}, "Select border image..."}},
        {window_->CreateButton, {"CreateButton", {128, 192, 129, 25}, "Create"}},
    };

    // Children are painted in this order; the buttons come last, above all.
    QList<QWidget*> children = window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The loop indexes the children by table row, so a different count must end the test here. It
    // also reports a control that no row lists.
    ASSERT_EQ(children.size(), static_cast<qsizetype>(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& [control, row] = table[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(children[static_cast<qsizetype>(i)], control);
        EXPECT_EQ(control->geometry(), row.geometry);
        EXPECT_TRUE(control->isVisible());
        // The control's class picks the checks. Captions are compared as text only for labels and
        // buttons, so a row with a null caption must belong to a control that is neither.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_EQ(label->text().toStdString(), row.caption);
            // Plain text keeps the label from reading a caption as markup.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_TRUE(label->autoFillBackground()) << "labels are opaque";
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text().toStdString(), row.caption);
            EXPECT_TRUE(button->isEnabled());
            EXPECT_FALSE(button->font().bold());
        } else {
            // Reached by controls that are neither label nor button; a row that expects a caption
            // fails here.
            EXPECT_EQ(row.caption, nullptr);
        }
    }
}

TEST_F(Layout, LabelAlignmentWordWrapAndFonts)
{
    struct LabelRow {
        TLabelControl* label;
        bool centred;
        bool wordWrap;
        bool bold;
    };
    const LabelRow rows[] = {
        {window_->SelectStep, false, false, false},     {window_->CreateStep, false, false, false},
        {window_->FlashStep, false, false, false},      {window_->TurnOnStep, false, false, false},
        {window_->InsertGameStep, false, true, false},  {window_->LcdGamesRequest, true, true, false},
        {window_->ContactLink, false, false, false},    {window_->Heading, true, true, true},
    };
    for (const LabelRow& row : rows) {
        SCOPED_TRACE(row.label->text().toStdString());
        // Labels differ only in their horizontal alignment; the text starts at the top in both
        // cases.
        EXPECT_EQ(row.label->alignment(), (row.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        EXPECT_EQ(row.label->wordWrap(), row.wordWrap);
        EXPECT_EQ(row.label->font().bold(), row.bold);
        // ContactLink has a typeface of its own, checked after the loop.
        if (row.label != window_->ContactLink) {
            EXPECT_EQ(row.label->font().families(), window_->font().families());
        }
    }

    const QFont contact = window_->ContactLink->font();
    // This is the family asked for, so it holds even on a system that lacks the font.
    EXPECT_EQ(contact.families().value(0), "Fixedsys");
    EXPECT_TRUE(contact.fixedPitch());
    // QFont repeats the request, whereas QFontInfo describes the font actually matched.
    EXPECT_TRUE(QFontInfo(contact).fixedPitch()) << "the nearest font found must be fixed too";
    EXPECT_EQ(contact.pixelSize(), 11);
    EXPECT_TRUE(contact.underline());
    EXPECT_EQ(window_->ContactLink->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(window_->ContactLink->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(QString::fromLatin1(kContactAddress).endsWith("@example.com"));
}

TEST_F(Layout, OnlyTheButtonsTakeFocusSelectPictureThenCreate)
{
    for (QWidget* control : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != window_->SelectPictureButton && control != window_->CreateButton) {
            EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
        }
    }
    QWidget* next = window_->SelectPictureButton->nextInFocusChain();
    // The focus chain links widgets whether or not they take focus, so those with NoFocus are
    // skipped. The chain is a ring: if no other widget took focus, the walk would come back to
    // SelectPictureButton and the comparison would fail.
    while (next->focusPolicy() == Qt::NoFocus)
        next = next->nextInFocusChain();
    EXPECT_EQ(next, window_->CreateButton);
}

TEST_F(Layout, ThePicturesTheWindowStartsWith)
{
    // The expected pixels come from loading the same sample bytes directly, so the comparison
    // needs no stored copy of the picture.
    TImage sample;
    sample.Picture.LoadFromBytes("bmp", SampleFrameBmp());
    const TBitmap* shown = window_->BorderPreview->Image().Picture.Bitmap();
    // These checks are ASSERTs because the lines after them use the pointer.
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->Width(), 256);
    ASSERT_EQ(shown->Height(), 192);
    EXPECT_TRUE(std::ranges::equal(shown->Pixels(), sample.Picture.Bitmap()->Pixels()));

    const TBitmap* grey = window_->GameScreenPanel->Image().Picture.Bitmap();
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->Width(), 240);
    EXPECT_EQ(grey->Height(), 160);
    // ASSERT stops at the first wrong pixel; EXPECT could report up to 240 * 160 = 38400 of them.
    for (std::uint32_t pixel : grey->Pixels())
        ASSERT_EQ(pixel, RGB(212, 208, 200));

    const TGraphic* photo = window_->LcdGamesPhoto->Image().Picture.Graphic();
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Kind(), TGraphicKind::Jpeg);
    EXPECT_EQ(photo->Width(), 260);
    // The photograph is 260 x 124 and its control 257 x 129, so three columns are cut off at the
    // right and five rows stay uncovered at the bottom.
    EXPECT_EQ(photo->Height(), 124);
}

// The design's colours are fixed (the grey panel, the blue contact line), so
// a dark desktop theme, set before the window opens or while it is open,
// changes nothing of what it shows.
TEST_F(Layout, UnderADarkDesktopThemeTheWindowLooksAsUnderALightOne)
{
    // The reference image must be taken before the palette changes.
    const QImage light = window_->grab().toImage();
    const QColor face = window_->palette().color(QPalette::Window);
    EXPECT_EQ(face, QColor(239, 239, 239));
    const DesktopPalette dark(DarkPalette());
    // Proves that the dark palette took effect; otherwise the comparisons below would pass without
    // testing anything.
    ASSERT_EQ(QApplication::palette().color(QPalette::Window), QColor(42, 42, 42));

    // The first case: a window already open when the theme changes.
    EXPECT_EQ(window_->grab().toImage(), light);
    window_->hide();
    // The second case: a window built while the dark palette is in place. It is destroyed before
    // the palette is restored, as locals go in reverse order.
    BorderWindow opened;
    opened.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened));
    EXPECT_EQ(opened.grab().toImage(), light);
    for (QWidget* control : {static_cast<QWidget*>(opened.SelectStep), static_cast<QWidget*>(opened.ContactLink),
                             static_cast<QWidget*>(opened.CreateButton)}) {
        EXPECT_EQ(control->palette().color(QPalette::Window), face);
        EXPECT_EQ(control->palette().color(QPalette::Button), face);
    }
    // Text colours are checked by role as well, so a failure names the colour and not just a
    // differing image.
    EXPECT_EQ(opened.SelectStep->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_EQ(opened.ContactLink->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

// One placement case: the size of the whole frame, the usable part of the screen as x, y, width
// and height, and the expected top-left corner.
struct FitRow {
    const char* name;
    QSize frame;
    QRect available;
    QPoint expected;
};

TEST(Placement, KeepsTheDesignedPlaceWhereTheFrameFitsAndMovesItOnScreenWhereNot)
{
    const QPoint designed(346, 130);
    // A 273 x 449 frame at (346, 130) ends at 619 and 579, so an area of just that size leaves it
    // alone. With 578 rows it moves up to 578 - 449 = 129, and with 500 columns left to 500 - 273
    // = 227. Where the frame is larger than the area, the top or left edge wins: 30 + 400 - 449 =
    // -19 becomes 30.
    const FitRow rows[] = {
        {"fits", {273, 449}, {0, 0, 1366, 728}, designed},
        {"fits exactly", {273, 449}, {0, 0, 619, 579}, designed},
        {"one pixel too low", {273, 449}, {0, 0, 619, 578}, {346, 129}},
        {"200 % on 1920 x 1080: too low", {273, 449}, {0, 0, 960, 516}, {346, 67}},
        {"too far right", {273, 449}, {0, 0, 500, 728}, {227, 130}},
        {"screen below a top panel", {273, 449}, {0, 200, 1366, 568}, {346, 200}},
        {"screen right of another", {273, 449}, {1366, 0, 1920, 1080}, {1366, 130}},
        {"taller than the screen: its top stays on it", {273, 449}, {0, 30, 800, 400}, {346, 30}},
        {"wider than the screen", {273, 449}, {0, 0, 200, 728}, {0, 130}},
    };
    for (const FitRow& row : rows)
        EXPECT_EQ(FitOnScreen(designed, row.frame, row.available), row.expected) << row.name;
}

struct ScaleRow {
    const char* name;
    // Kept as text because it is pasted into the command as an environment value.
    const char* scale;  // the desktop's scaling of everything
    int screenWidth;    // in device pixels
    int screenHeight;
    bool atDesignedPlace;
};

// The real program on a screen of a given size and scale: where its frame is
// once its window has been painted.
TEST(Placement, AtAnyScaleTheProgramOpensWhollyOnTheScreen)
{
    test::TempFolder folder;
    // At 200 %, 1920 x 1080 gives 960 x 540 logical pixels. The 409 rows of contents alone would
    // end at 130 + 409 = 539, which leaves no room for a title bar, so the frame must move. 3840 x
    // 2160 gives 1920 x 1080, where the designed place fits.
    const ScaleRow rows[] = {
        {"100 % on 1366 x 768", "1", 1366, 768, true},
        {"200 % on 1920 x 1080", "2", 1920, 1080, false},
        {"200 % on 3840 x 2160", "2", 3840, 2160, true},
    };
    for (const ScaleRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The simulated screen keeps a device pixel ratio of 1, so the scaling comes from
        // QT_SCALE_FACTOR alone.
        const std::string screens = "{\"screens\": [{\"name\": \"main\", \"x\": 0, \"y\": 0, \"width\": " +
                                    std::to_string(row.screenWidth) + ", \"height\": " +
                                    std::to_string(row.screenHeight) + ", \"logicalDpi\": 96, \"dpr\": 1}]}";
        // The name is relative here and in the command, so the program must start in the same
        // current folder as this write.
        test::WriteFile("screens.json", Bytes(screens.begin(), screens.end()));
        // The variables are set for the child only. If the program hangs, timeout ends it and
        // returns a non-zero status, which fails the exit check below.
        const std::string command = std::string("QT_QPA_PLATFORM=offscreen:configfile=screens.json QT_SCALE_FACTOR=") +
                                    row.scale + " timeout 60 '" + TAMARELL_STARTUP_PROBE_PROGRAM + "' 2>/dev/null";
        FILE* output = popen(command.c_str(), "r");
        ASSERT_NE(output, nullptr);
        QRect frame, available;
        int x, y, w, h, ax, ay, aw, ah;
        const int read = std::fscanf(output, "frame %d %d %d %d available %d %d %d %d", &x, &y, &w, &h, &ax, &ay, &aw, &ah);
        // Closing comes before the check of what was read, so the child is waited for even when
        // the test then fails.
        const int status = pclose(output);
        // Fewer than eight numbers would leave some of the variables unset, so the test must not
        // go on to use them.
        ASSERT_EQ(read, 8) << "the program wrote no geometry";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        frame.setRect(x, y, w, h);
        available.setRect(ax, ay, aw, ah);
        EXPECT_TRUE(available.contains(frame)) << "frame " << x << "," << y << " " << w << "x" << h;
        // Compares two truth values, so a frame that moved without need fails just as one that
        // stayed where it should move.
        EXPECT_EQ(frame.topLeft() == QPoint(346, 130), row.atDesignedPlace) << "frame at " << x << "," << y;
    }
}

// What the screen shows: each control paints over the ones before it.
TEST_F(Layout, PaintingOrderOpaqueLabelsAndUncoveredParts)
{
    const QImage screen = window_->grab().toImage();
    const QRgb background = window_->palette().color(QPalette::Window).rgb();
    // The sample frame's border band, teal at the top.
    EXPECT_EQ(screen.pixel(1, 1), qRgb(3, 173, 177));
    // The grey panel over the frame's yellow centre.
    EXPECT_EQ(screen.pixel(12, 170), qRgb(212, 208, 200));
    // SelectStep's rectangle right of its text is window-coloured, over the grey.
    EXPECT_EQ(screen.pixel(40 + 110, 64), background);
    // The photograph is drawn from its top-left and unscaled: its last rows
    // end at 224 + 124, and the control's 5 rows below show the window.
    EXPECT_NE(screen.pixel(100, 224 + 123), background);
    // Row 349 lies below the photograph's last row, 347, and above LcdGamesRequest, which starts
    // at 352, so nothing but the window's colour can show there.
    EXPECT_EQ(screen.pixel(100, 224 + 125), background);
}

// The window's first paint draws its pictures on the painting thread: the
// toolkit would otherwise start a handful of worker threads to copy them,
// on the way to that paint.
// (Run alone, as ctest runs it: an earlier test's paint may have started them.)
TEST(LayoutFirstPaint, StartsNoThreads)
{
    // Linux lists one entry per thread of the process in this folder. Counting uses the iterator
    // up, so each call opens a new one.
    const auto threads = [] {
        const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
        return std::distance(begin(tasks), end(tasks));
    };
    // Counted before the window exists, so threads started by building it would show as well as
    // those started by painting.
    const auto before = threads();
    BorderWindow window;
    const QImage screen = window.grab().toImage();
    EXPECT_EQ(threads(), before);
    EXPECT_EQ(screen.pixel(1, 1), qRgb(3, 173, 177));  // the sample frame was drawn
}

}  // namespace
}  // namespace tamarell
