// The program's one window: the border preview with the grey game-screen
// panel and the instructions, the two buttons, the photograph, the request
// text and the contact line.
#pragma once

#include "ui/WindowText.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tamarell {

class TGraphic;
class TButtonControl;
class TImageControl;
class TLabelControl;
class TOpenPictureDialog;

// The window's own pictures decoded: the sample frame the preview starts
// with, the grey panel and the photograph. Decoding them is a part of
// start-up that needs no toolkit, so start-up may have it done on another
// thread while the toolkit starts.
struct WindowPictures {
    std::shared_ptr<const TGraphic> sampleFrame, greyPanel, lcdGames;
};
WindowPictures DecodeWindowPictures();

class BorderWindow : public QWidget {
public:
    // `awaitFonts`, when given, is called before the window's font is
    // chosen, which asks the system for its fonts: everything else is made
    // first.
    explicit BorderWindow(const WindowPictures& pictures = DecodeWindowPictures(),
                          const std::function<void()>& awaitFonts = {});
    ~BorderWindow() override;

    // The controls, in creation order, which is also painting order: each
    // paints over those before it, and the buttons lie above everything.
    TImageControl* BorderPreview;    // the chosen picture (at first the sample frame), at its own size
    TImageControl* GameScreenPanel;  // the grey 240 x 160 game screen over the preview's middle
    TLabelControl* SelectStep;       // the five numbered instructions on the panel
    TLabelControl* CreateStep;
    TLabelControl* FlashStep;
    TLabelControl* TurnOnStep;
    TLabelControl* InsertGameStep;
    TImageControl* LcdGamesPhoto;    // the photograph of three handheld LCD games
    TLabelControl* LcdGamesRequest;  // the request for those games under it
    TLabelControl* ContactLink;      // the contact address, a mail link
    TLabelControl* Heading;          // the bold title on the panel
    TButtonControl* SelectPictureButton;
    TButtonControl* CreateButton;
    std::unique_ptr<TOpenPictureDialog> PictureChooser;

    // "Select border image...": choose a picture and show it in the preview.
    void SelectPictureClicked();
    // "Create": build the cartridge image from the preview's picture.
    void CreateClicked();
    // The contact line: open a mail to the maker.
    void ContactClicked();
};

}  // namespace tamarell
