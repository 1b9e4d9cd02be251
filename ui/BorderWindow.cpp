#include "ui/BorderWindow.h"

#include "card/BorderRun.h"
#include "pictures/SampleFrame.h"
#include "ui/resources/WindowPictures.h"
#include "ui/toolkit/BusyCursor.h"
#include "ui/toolkit/FilePath.h"
#include "ui/toolkit/ScreenPlacement.h"
#include "ui/toolkit/Shell.h"
#include "ui/toolkit/TApplication.h"
#include "ui/toolkit/TButtonControl.h"
#include "ui/toolkit/TImageControl.h"
#include "ui/toolkit/TLabelControl.h"
#include "ui/toolkit/TOpenPictureDialog.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <QSet>
#include <QUrl>

namespace tamarell {
namespace {

constexpr int kClientWidth = 257;
constexpr int kClientHeight = 409;
constexpr int kLeft = 346;
constexpr int kTop = 130;
constexpr int kFontPixels = 11;

// The window font is "MS Sans Serif" at 11 pixels: 13 pixels a line, and
// the layout's label sizes are its measure. Where the system lacks it, the
// nearest is the first of some common sans-serif fonts, at the largest size
// from 11 pixels down, that keeps to that measure so that no caption is cut
// off: at most 13 pixels a line, and the first instruction within its
// 115-pixel label. Trying each family's sizes before the next family loads
// as few fonts as it can, which start-up feels.
constexpr int kLineHeight = 13;
constexpr int kReferenceWidth = 115;
constexpr int kSmallestPixels = 9;
constexpr char kReferenceCaption[] = "1. Select a border image";

QFont WindowFont()
{
    // The installed families, asked for once (asking by name goes through the
    // system's alias matching each time). A family found at more than one
    // foundry is listed as "Name [foundry]".
    QSet<QString> installed;
    for (const QString& family : QFontDatabase::families())
        installed.insert(family.section(QStringLiteral(" ["), 0, 0).toLower());
    auto has = [&installed](const QString& family) { return installed.contains(family.toLower()); };

    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kFontPixels);
    if (has(QStringLiteral("MS Sans Serif")) || has(QStringLiteral("Microsoft Sans Serif")))
        return font;
    // Last, whatever the system gives for its generic sans-serif name.
    const char* const nearest[] = {"Tahoma",      "Arial",       "Liberation Sans", "Arimo",     "DejaVu Sans Condensed",
                                   "Nimbus Sans", "DejaVu Sans", "Noto Sans",       "Sans Serif"};
    for (const char* family : nearest) {
        if (!has(QString::fromLatin1(family)))
            continue;
        for (int pixels = kFontPixels; pixels >= kSmallestPixels; --pixels) {
            QFont candidate{QString::fromLatin1(family)};
            candidate.setStyleHint(QFont::SansSerif);
            candidate.setPixelSize(pixels);
            const QFontMetrics metrics(candidate);
            if (metrics.height() <= kLineHeight &&
                metrics.horizontalAdvance(QLatin1String(kReferenceCaption)) <= kReferenceWidth)
                return candidate;
        }
    }
    return font;
}

// The window's colours are fixed (the grey panel, the blue contact line), so
// it keeps the light palette it was designed in, whatever the desktop's
// theme: under a dark one the labels would be dark boxes on the light panel
// and the blue line unreadable on dark grey. These are the toolkit's own
// light colours, which the window shows on a light desktop.
struct PaletteColour {
    QPalette::ColorRole role;
    QRgb normal;    // active and inactive
    QRgb disabled;
};
constexpr PaletteColour kDesignPalette[] = {
    {QPalette::WindowText, 0xff000000, 0xffbebebe},    {QPalette::Button, 0xffefefef, 0xffefefef},
    {QPalette::Light, 0xffffffff, 0xffffffff},         {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
    {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},          {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
    {QPalette::Text, 0xff000000, 0xffbebebe},          {QPalette::BrightText, 0xffffffff, 0xffffffff},
    {QPalette::ButtonText, 0xff000000, 0xffbebebe},    {QPalette::Base, 0xffffffff, 0xffefefef},
    {QPalette::Window, 0xffefefef, 0xffefefef},        {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
    {QPalette::Highlight, 0xff308cc6, 0xff919191},     {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
    {QPalette::Link, 0xff0000ff, 0xff0000ff},          {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
    {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7}, {QPalette::NoRole, 0xff000000, 0xff000000},
    {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},   {QPalette::ToolTipText, 0xff000000, 0xff000000},
    {QPalette::PlaceholderText, 0x80000000, 0x80000000},
};
static_assert(std::size(kDesignPalette) == QPalette::NColorRoles, "every colour role is fixed");

QPalette DesignPalette()
{
    QPalette palette;
    for (const PaletteColour& colour : kDesignPalette) {
        const QColor normal = QColor::fromRgba(colour.normal);
        palette.setColor(QPalette::Active, colour.role, normal);
        palette.setColor(QPalette::Inactive, colour.role, normal);
        palette.setColor(QPalette::Disabled, colour.role, QColor::fromRgba(colour.disabled));
    }
    // The window's background is the button face.
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    return palette;
}

QFont ContactFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Fixedsys"), QStringLiteral("Fixedsys Excelsior"), QStringLiteral("Courier New"),
                      QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Noto Sans Mono"), QStringLiteral("Nimbus Mono PS")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(kFontPixels);
    font.setUnderline(true);
    return font;
}

void SetBold(QWidget* control, bool bold)
{
    QFont font = control->font();
    font.setBold(bold);
    control->setFont(font);
}

TLabelControl* MakeLabel(QWidget* parent, const char* caption, QRect geometry)
{
    auto* label = new TLabelControl(QString::fromUtf8(caption), parent);
    label->setGeometry(geometry);
    return label;
}

TImageControl* MakeImage(QWidget* parent, QRect geometry)
{
    auto* image = new TImageControl(parent);
    image->setGeometry(geometry);
    return image;
}

}  // namespace

BorderWindow::BorderWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Tamarell by Tovk"));
    setFixedSize(kClientWidth, kClientHeight);
    PlaceWindow(this, QPoint(kLeft, kTop));
    setFont(WindowFont());
    setPalette(DesignPalette());
    setAutoFillBackground(true);

    // Creation order is painting order: keep it as the layout lists it.
    BorderPreview = MakeImage(this, {0, 0, 256, 192});
    BorderPreview->SetAutoSize(true);
    BorderPreview->LoadFromBytes("bmp", SampleFrameBmp());
    GameScreenPanel = MakeImage(this, {8, 16, 240, 160});
    GameScreenPanel->LoadFromBytes("bmp", GreyPanelBmp());
    SelectStep = MakeLabel(this, "1. Select a border image", {40, 64, 115, 13});
    CreateStep = MakeLabel(this, "2. Click on Create", {40, 80, 84, 13});
    FlashStep = MakeLabel(this, "3. Flash \"border.ds.gba\" to your flash cart", {40, 96, 196, 13});
    TurnOnStep = MakeLabel(this, "4. Turn on the DS, the border will appear", {40, 112, 192, 13});
    InsertGameStep = MakeLabel(this, "5. During the GBA boot screen quickly insert your original GBA game cartrdige",
                       {40, 128, 184, 26});
    InsertGameStep->setWordWrap(true);
    LcdGamesPhoto = MakeImage(this, {0, 224, 257, 129});
    LcdGamesPhoto->LoadFromBytes("jpg", LcdGamesJpeg());
    LcdGamesRequest = MakeLabel(this,
                       "I'm looking for the following LCD games. If you happen to have any of them and would like "
                       "to support Kestrin or Orrelsby, e-mail me at:",
                       {0, 352, 256, 39});
    LcdGamesRequest->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LcdGamesRequest->setWordWrap(true);
    ContactLink = MakeLabel(this, kContactAddress, {72, 392, 128, 15});
    ContactLink->setFont(ContactFont());
    QPalette blue = ContactLink->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    ContactLink->setPalette(blue);
    ContactLink->setCursor(Qt::PointingHandCursor);
    ContactLink->OnClick = [this] { ContactClicked(); };
    Heading = MakeLabel(this, "How to replace the black border of GBA games on DS or DSL with an image",
                       {8, 24, 232, 26});
    Heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Heading->setWordWrap(true);
    SetBold(Heading, true);

    SelectPictureButton = new TButtonControl(QStringLiteral("Select border image..."), this);
    SelectPictureButton->setGeometry(0, 192, 129, 25);
    CreateButton = new TButtonControl(QStringLiteral("Create"), this);
    CreateButton->setGeometry(128, 192, 129, 25);
    QWidget::setTabOrder(SelectPictureButton, CreateButton);
    SelectPictureButton->setFocus();
    // Handlers are wrapped where they are connected: a failure goes to the
    // error box and the window carries on as it was.
    connect(SelectPictureButton, &QPushButton::clicked, this,
            [this] { TApplication::Guard([this] { SelectPictureClicked(); }); });
    connect(CreateButton, &QPushButton::clicked, this, [this] { TApplication::Guard([this] { CreateClicked(); }); });

    PictureChooser = std::make_unique<TOpenPictureDialog>();
}

BorderWindow::~BorderWindow() = default;

void BorderWindow::SelectPictureClicked()
{
    if (!PictureChooser->Execute(this))
        return;
    {
        // A large picture takes seconds; the chooser has just closed over the window.
        const BusyCursor busy(this, BusyCursor::Repaint::WindowAndUncovered);
        // A picture that fails to load throws here, before the caption changes.
        BorderPreview->LoadFromFile(ToPath(PictureChooser->FileName()));
    }
    SetBold(CreateButton, true);
}

void BorderWindow::CreateClicked()
{
    SetBold(CreateButton, false);
    // The repaint shows the caption back to normal while the build runs.
    const BusyCursor busy(this);
    // The cartridge, with the picture taken as it is shown: the request's
    // settings left as they are.
    BorderRequest request;
    request.settings.files = FindCartridgeFiles();
    request.picture = &BorderPreview->Image().Picture;
    RunBorderRequest(request);
}

void BorderWindow::ContactClicked()
{
    ShellOpen(QUrl(QStringLiteral("mailto:") + QLatin1String(kContactAddress) + QStringLiteral("?subject=") +
                   QLatin1String(kContactSubject)));
}

}  // namespace tamarell
