// The window's text: its fonts, and each caption with its place and font.
// The window is built from them, and so is the start-up benchmark's second
// baseline (ui/bench/StartupTextBaseline.cpp), the window's text alone in
// bare Qt, which tells how much of a start the toolkit's text takes.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tamarell {

// The window's inside, and where its top-left corner is placed on the screen.
inline constexpr QSize kWindowSize{257, 409};
inline constexpr QPoint kWindowPlace{346, 130};

// The contact address that the contact line shows and its mail link opens.
inline constexpr char kContactAddress[] = "kestrin@example.com";
inline constexpr char kContactSubject[] = "Kestrin";

// The window font: "MS Sans Serif" at 11 pixels, or the nearest the system
// has (WindowText.cpp).
QFont WindowFont();
// The contact line's: fixed-pitch, underlined.
QFont ContactFont();

// The font a caption is shown in: the window's, the window's in bold, or
// the contact line's.
enum class CaptionFont { Window, Bold, Contact };

struct Caption {
    const char* text;
    QRect place;
    bool wordWrap = false;
    // Centred across its label from the top; otherwise from its top-left corner.
    bool centred = false;
    CaptionFont font = CaptionFont::Window;
};

// The labels, in the window's creation order.
inline constexpr Caption kSelectStep{"1. Select a border image", {40, 64, 115, 13}};
inline constexpr Caption kCreateStep{"2. Click on Create", {40, 80, 84, 13}};
inline constexpr Caption kFlashStep{"3. Flash \"border.ds.gba\" to your flash cart", {40, 96, 196, 13}};
inline constexpr Caption kTurnOnStep{"4. Turn on the DS, the border will appear", {40, 112, 192, 13}};
inline constexpr Caption kInsertGameStep{
    .text = "5. During the GBA boot screen quickly insert your original GBA game cartrdige",
    .place = {40, 128, 184, 26},
    .wordWrap = true};
inline constexpr Caption kLcdGamesRequest{
    .text = "I'm looking for the following LCD games. If you happen to have any of them and would like to support "
            "Kestrin or Orrelsby, e-mail me at:",
    .place = {0, 352, 256, 39},
    .wordWrap = true,
    .centred = true};
inline constexpr Caption kContactLine{.text = kContactAddress, .place = {72, 392, 128, 15}, .font = CaptionFont::Contact};
inline constexpr Caption kHeading{.text = "How to replace the black border of GBA games on DS or DSL with an image",
                                  .place = {8, 24, 232, 26},
                                  .wordWrap = true,
                                  .centred = true,
                                  .font = CaptionFont::Bold};
inline constexpr const Caption* kLabelCaptions[] = {&kSelectStep,     &kCreateStep,      &kFlashStep,   &kTurnOnStep,
                                                    &kInsertGameStep, &kLcdGamesRequest, &kContactLine, &kHeading};

// The buttons, in the same order.
inline constexpr Caption kSelectPictureCaption{"Select border image...", {0, 192, 129, 25}};
inline constexpr Caption kCreateCaption{"Create", {128, 192, 129, 25}};
inline constexpr const Caption* kButtonCaptions[] = {&kSelectPictureCaption, &kCreateCaption};

}  // namespace tamarell
