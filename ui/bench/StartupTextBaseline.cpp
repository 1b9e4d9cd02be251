// The start-up benchmark's second baseline: the window's text alone in bare
// Qt. The window's labels and buttons with their captions, places and fonts,
// on a window of its size, and nothing else: no pictures, no icon, none of
// the program's own start-up. It ends after its first paint. What the window
// takes beyond this is the program's; what this takes beyond the bare window
// (StartupBaseline.cpp) is the toolkit's, for text.
#include "ui/WindowText.h"
#include "ui/toolkit/FirstPaintQuit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[])
{
    using namespace tamarell;
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(kWindowSize);
    window.move(kWindowPlace);
    for (const Caption* caption : kLabelCaptions) {
        auto* label = new QLabel(QString::fromUtf8(caption->text), &window);
        label->setGeometry(caption->place);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(caption->centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(caption->wordWrap);
        label->setAutoFillBackground(true);
        if (caption->font == CaptionFont::Bold) {
            QFont bold;
            bold.setBold(true);
            label->setFont(bold);
        }
        if (caption->font == CaptionFont::Contact)
            label->setFont(ContactFont());
    }
    for (const Caption* caption : kButtonCaptions)
        (new QPushButton(QString::fromUtf8(caption->text), &window))->setGeometry(caption->place);
    window.setFont(WindowFont());
    new FirstPaintQuit(&window);
    window.show();
    return application.exec();
}
