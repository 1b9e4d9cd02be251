// The picture control's painting: a picture taller than one band of rows
// looks exactly as one draw of it would.
#include "pictures/Graphics.h"
#include "ui/toolkit/GraphicImage.h"
#include "ui/toolkit/TImageControl.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tamarell {
namespace {

// A picture whose every row differs from its neighbours, half transparent
// in places, so that a band drawn one row off or twice shows.
std::shared_ptr<TIcon> StripedPicture(int width, int height)
{
    auto icon = std::make_shared<TIcon>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto alpha = static_cast<std::uint32_t>((x + y) % 3 == 0 ? 0x80 : 0xFF);
            icon->ScanLine(y)[x] = RGB((y * 7) % 256, (x * 5) % 256, (x + y * 3) % 256) | (alpha << 24);
        }
    return icon;
}

// The control on a plain window, where the window's first paint puts it.
struct Scene {
    QWidget window;
    TImageControl* control;

    Scene(std::shared_ptr<const TGraphic> picture, QPoint place, QSize size) : control(new TImageControl(&window))
    {
        window.setFixedSize(size);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(20, 40, 60));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        control->move(place);
        control->SetAutoSize(true);
        control->SetGraphic(std::move(picture));
    }
};

TEST(ImageControl, APictureTallerThanABandLooksAsOneDrawOfIt)
{
    // Heights around the band's and its multiples, and an odd width.
    for (const int height : {1, 31, 32, 33, 64, 97, 192, 409}) {
        SCOPED_TRACE(height);
        const auto picture = StripedPicture(57, height);
        Scene scene(picture, QPoint(3, 5), QSize(70, height + 9));
        const QImage shown = scene.window.grab().toImage().convertToFormat(QImage::Format_RGB32);

        QImage expected(scene.window.size(), QImage::Format_RGB32);
        expected.fill(QColor(20, 40, 60));
        QPainter painter(&expected);
        painter.drawImage(QPoint(3, 5), GraphicImage(picture.get()));
        painter.end();
        EXPECT_EQ(shown, expected);
    }
}

}  // namespace
}  // namespace tamarell
