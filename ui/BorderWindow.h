// The program's one window: the border preview with the grey game-screen
// panel and the instructions, the two buttons, the photograph, the request
// text and the contact line.
#pragma once

#include <QWidget>

#include <memory>

namespace tamarell {

class TButtonControl;
class TImageControl;
class TLabelControl;
class TOpenPictureDialog;

// The contact address that Label7 shows and the mail link opens.
inline constexpr char kContactAddress[] = "kestrin@example.com";
inline constexpr char kContactSubject[] = "Kestrin";

class TForm1 : public QWidget {
public:
    TForm1();
    ~TForm1() override;

    // The controls, in creation order, which is also painting order: each
    // paints over those before it, and the buttons lie above everything.
    TImageControl* Image1;
    TImageControl* Image2;
    TLabelControl* Label1;
    TLabelControl* Label2;
    TLabelControl* Label3;
    TLabelControl* Label4;
    TLabelControl* Label5;
    TImageControl* Image3;
    TLabelControl* Label6;
    TLabelControl* Label7;
    TLabelControl* Label8;
    TButtonControl* Button2;
    TButtonControl* Button3;
    std::unique_ptr<TOpenPictureDialog> OpenPictureDialog1;

    // "Select border image...": choose a picture and show it in the preview.
    void Button2Click();
    // "Create": build the cartridge image from the preview's picture.
    void Button3Click();
    // The contact line: open a mail to the maker.
    void Label7Click();
    void FormCreate();
};

}  // namespace tamarell
