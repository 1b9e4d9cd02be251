// The window as its layout table describes it.
#include "platform/Picture.h"
#include "platform/qt/TImageControl.h"
#include "platform/qt/TLabelControl.h"
#include "tests/ui/WindowFixture.h"
#include "platform/SampleFrame.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tamarell {
namespace {

class Layout : public test::WindowTest {};

TEST_F(Layout, TheWindowFrameCaptionSizePlaceAndFont)
{
    EXPECT_EQ(form_->windowTitle(), "Tamarell by Tovk");
    EXPECT_EQ(form_->size(), QSize(257, 409));
    EXPECT_EQ(form_->minimumSize(), QSize(257, 409));
    EXPECT_EQ(form_->maximumSize(), QSize(257, 409));
    EXPECT_EQ(form_->pos(), QPoint(346, 130));
    const Qt::WindowFlags flags = form_->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form_->autoFillBackground());
    EXPECT_EQ(form_->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    // "MS Sans Serif" 11 pixels where the system has it, else the nearest.
    const QFont font = form_->font();
    if (QFontDatabase::hasFamily("MS Sans Serif")) {
        EXPECT_EQ(font.families().value(0), "MS Sans Serif");
        EXPECT_EQ(font.pixelSize(), 11);
    }
    EXPECT_GE(font.pixelSize(), 9);
    EXPECT_LE(font.pixelSize(), 11);
    EXPECT_LE(QFontMetrics(font).height(), 13);
}

// Whatever font stands in, every caption shows whole within its label.
TEST_F(Layout, EveryCaptionFitsItsLabel)
{
    for (TLabelControl* label : {form_->Label1, form_->Label2, form_->Label3, form_->Label4, form_->Label5,
                                 form_->Label6, form_->Label7, form_->Label8}) {
        SCOPED_TRACE(label->text().toStdString());
        const QFontMetrics metrics(label->font());
        const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
        const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 1000), flags, label->text());
        EXPECT_LE(needed.width(), label->width());
        EXPECT_LE(needed.height(), label->height());
    }
}

struct ControlRow {
    const char* name;
    QRect geometry;
    const char* caption;  // nullptr for a picture
};

TEST_F(Layout, EveryControlInCreationAndPaintingOrderWithItsPlaceAndCaption)
{
    const std::vector<std::pair<QWidget*, ControlRow>> table = {
        {form_->Image1, {"Image1", {0, 0, 256, 192}, nullptr}},
        {form_->Image2, {"Image2", {8, 16, 240, 160}, nullptr}},
        {form_->Label1, {"Label1", {40, 64, 115, 13}, "1. Select a border image"}},
        {form_->Label2, {"Label2", {40, 80, 84, 13}, "2. Click on Create"}},
        {form_->Label3, {"Label3", {40, 96, 196, 13}, "3. Flash \"border.ds.gba\" to your flash cart"}},
        {form_->Label4, {"Label4", {40, 112, 192, 13}, "4. Turn on the DS, the border will appear"}},
        {form_->Label5,
         {"Label5", {40, 128, 184, 26}, "5. During the GBA boot screen quickly insert your original GBA game cartrdige"}},
        {form_->Image3, {"Image3", {0, 224, 257, 129}, nullptr}},
        {form_->Label6,
         {"Label6", {0, 352, 256, 39},
          "I'm looking for the following LCD games. If you happen to have any of them and would like to support "
          "Kestrin or Orrelsby, e-mail me at:"}},
        {form_->Label7, {"Label7", {72, 392, 128, 15}, kContactAddress}},
        {form_->Label8,
         {"Label8", {8, 24, 232, 26}, "How to replace the black border of GBA games on DS or DSL with an image"}},
        {form_->Button2, {"Button2", {0, 192, 129, 25}, "Select border image..."}},
        {form_->Button3, {"Button3", {128, 192, 129, 25}, "Create"}},
    };

    // Children are painted in this order; the buttons come last, above all.
    QList<QWidget*> children = form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), static_cast<qsizetype>(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& [control, row] = table[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(children[static_cast<qsizetype>(i)], control);
        EXPECT_EQ(control->geometry(), row.geometry);
        EXPECT_TRUE(control->isVisible());
        if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_EQ(label->text().toStdString(), row.caption);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_TRUE(label->autoFillBackground()) << "labels are opaque";
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text().toStdString(), row.caption);
            EXPECT_TRUE(button->isEnabled());
            EXPECT_FALSE(button->font().bold());
        } else {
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
        {form_->Label1, false, false, false}, {form_->Label2, false, false, false},
        {form_->Label3, false, false, false}, {form_->Label4, false, false, false},
        {form_->Label5, false, true, false},  {form_->Label6, true, true, false},
        {form_->Label7, false, false, false}, {form_->Label8, true, true, true},
    };
    for (const LabelRow& row : rows) {
        SCOPED_TRACE(row.label->text().toStdString());
        EXPECT_EQ(row.label->alignment(), (row.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        EXPECT_EQ(row.label->wordWrap(), row.wordWrap);
        EXPECT_EQ(row.label->font().bold(), row.bold);
        if (row.label != form_->Label7) {
            EXPECT_EQ(row.label->font().families(), form_->font().families());
        }
    }

    const QFont contact = form_->Label7->font();
    EXPECT_EQ(contact.families().value(0), "Fixedsys");
    EXPECT_TRUE(contact.fixedPitch());
    EXPECT_TRUE(QFontInfo(contact).fixedPitch()) << "the nearest font found must be fixed too";
    EXPECT_EQ(contact.pixelSize(), 11);
    EXPECT_TRUE(contact.underline());
    EXPECT_EQ(form_->Label7->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(form_->Label7->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(QString::fromLatin1(kContactAddress).endsWith("@example.com"));
}

TEST_F(Layout, OnlyTheButtonsTakeFocusButton2ThenButton3)
{
    for (QWidget* control : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != form_->Button2 && control != form_->Button3) {
            EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
        }
    }
    QWidget* next = form_->Button2->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus)
        next = next->nextInFocusChain();
    EXPECT_EQ(next, form_->Button3);
}

TEST_F(Layout, ThePicturesTheWindowStartsWith)
{
    TImage sample;
    sample.Picture.LoadFromBytes("bmp", SampleFrameBmp());
    const TBitmap* shown = form_->Image1->Image().Picture.Bitmap();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->Width(), 256);
    ASSERT_EQ(shown->Height(), 192);
    EXPECT_TRUE(std::ranges::equal(shown->Pixels(), sample.Picture.Bitmap()->Pixels()));

    const TBitmap* grey = form_->Image2->Image().Picture.Bitmap();
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->Width(), 240);
    EXPECT_EQ(grey->Height(), 160);
    for (std::uint32_t pixel : grey->Pixels())
        ASSERT_EQ(pixel, RGB(212, 208, 200));

    const TGraphic* photo = form_->Image3->Image().Picture.Graphic();
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Kind(), TGraphicKind::Jpeg);
    EXPECT_EQ(photo->Width(), 260);
    EXPECT_EQ(photo->Height(), 124);
}

// What the screen shows: each control paints over the ones before it.
TEST_F(Layout, PaintingOrderOpaqueLabelsAndUncoveredParts)
{
    const QImage screen = form_->grab().toImage();
    const QRgb background = form_->palette().color(QPalette::Window).rgb();
    // The sample frame's border band, teal at the top.
    EXPECT_EQ(screen.pixel(1, 1), qRgb(3, 173, 177));
    // The grey panel over the frame's yellow centre.
    EXPECT_EQ(screen.pixel(12, 170), qRgb(212, 208, 200));
    // Label1's rectangle right of its text is window-coloured, over the grey.
    EXPECT_EQ(screen.pixel(40 + 110, 64), background);
    // The photograph is drawn from its top-left and unscaled: its last rows
    // end at 224 + 124, and the control's 5 rows below show the window.
    EXPECT_NE(screen.pixel(100, 224 + 123), background);
    EXPECT_EQ(screen.pixel(100, 224 + 125), background);
}

}  // namespace
}  // namespace tamarell
