#include "ui/BorderWindow.h"

#include "card/BorderRun.h"
#include "pictures/Picture.h"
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
#include "ui/WindowText.h"

#include <QApplication>
#include <QPalette>
#include <QUrl>

namespace tamarell {
namespace {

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

void SetBold(QWidget* control, bool bold)
{
    QFont font = control->font();
    font.setBold(bold);
    control->setFont(font);
}

TLabelControl* MakeLabel(QWidget* parent, const Caption& caption)
{
    auto* label = new TLabelControl(QString::fromUtf8(caption.text), parent);
    label->setGeometry(caption.place);
    label->setWordWrap(caption.wordWrap);
    if (caption.centred)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (caption.font == CaptionFont::Bold)
        SetBold(label, true);
    if (caption.font == CaptionFont::Contact)
        label->setFont(ContactFont());
    return label;
}

TButtonControl* MakeButton(QWidget* parent, const Caption& caption)
{
    auto* button = new TButtonControl(QString::fromUtf8(caption.text), parent);
    button->setGeometry(caption.place);
    return button;
}

TImageControl* MakeImage(QWidget* parent, QRect geometry)
{
    auto* image = new TImageControl(parent);
    image->setGeometry(geometry);
    return image;
}

}  // namespace

WindowPictures DecodeWindowPictures()
{
    // Each as TImageControl::LoadFromBytes decodes it.
    const auto decoded = [](std::string_view extension, std::span<const std::uint8_t> bytes) {
        TPicture picture;
        picture.LoadFromBytes(extension, bytes);
        return picture.SharedGraphic();
    };
    return {decoded("bmp", SampleFrameBmp()), decoded("bmp", GreyPanelBmp()), decoded("jpg", LcdGamesJpeg())};
}

BorderWindow::BorderWindow(const WindowPictures& pictures, const std::function<void()>& awaitFonts)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Tamarell by Tovk"));
    setFixedSize(kWindowSize);
    PlaceWindow(this, kWindowPlace);
    setPalette(DesignPalette());
    setAutoFillBackground(true);

    // Creation order is painting order: keep it as the layout lists it.
    BorderPreview = MakeImage(this, {0, 0, 256, 192});
    BorderPreview->SetAutoSize(true);
    BorderPreview->SetGraphic(pictures.sampleFrame);
    GameScreenPanel = MakeImage(this, {8, 16, 240, 160});
    GameScreenPanel->SetGraphic(pictures.greyPanel);
    SelectStep = MakeLabel(this, kSelectStep);
    CreateStep = MakeLabel(this, kCreateStep);
    FlashStep = MakeLabel(this, kFlashStep);
    TurnOnStep = MakeLabel(this, kTurnOnStep);
    InsertGameStep = MakeLabel(this, kInsertGameStep);
    LcdGamesPhoto = MakeImage(this, {0, 224, 257, 129});
    LcdGamesPhoto->SetGraphic(pictures.lcdGames);
    LcdGamesRequest = MakeLabel(this, kLcdGamesRequest);
    ContactLink = MakeLabel(this, kContactLine);
    QPalette blue = ContactLink->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    ContactLink->setPalette(blue);
    ContactLink->setCursor(Qt::PointingHandCursor);
    ContactLink->OnClick = [this] { ContactClicked(); };
    Heading = MakeLabel(this, kHeading);

    SelectPictureButton = MakeButton(this, kSelectPictureCaption);
    CreateButton = MakeButton(this, kCreateCaption);
    // The font last, once the system's fonts can be asked for: every
    // control that has no font of its own takes it, and those that have one
    // (the heading's bold, the contact line's) take what they leave unset.
    if (awaitFonts)
        awaitFonts();
    setFont(WindowFont());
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
