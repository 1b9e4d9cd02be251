#include "ui/Startup.h"

#include "pictures/Picture.h"
#include "ui/BorderWindow.h"
#include "ui/resources/WindowPictures.h"
#include "ui/toolkit/GraphicImage.h"
#include "ui/toolkit/TApplication.h"

#include <QIcon>
#include <QPixmap>

#include <fontconfig/fontconfig.h>

namespace tamarell {
namespace {

// The icon decoded and converted for the toolkit: a QImage, which needs no
// toolkit yet, unlike the pixmap made of it.
QImage ApplicationIconImage()
{
    TPicture icon;
    icon.LoadFromBytes("ico", ApplicationIconIco());
    return GraphicImage(icon.Graphic());
}

}  // namespace

EarlyStartUp::EarlyStartUp()
    : fonts_([] { FcInit(); }),
      pictures_(std::async(std::launch::async, [] {
          return std::pair(DecodeWindowPictures(), ApplicationIconImage());
      }))
{
}

EarlyStartUp::~EarlyStartUp()
{
    WaitForFonts();
    if (pictures_.valid())
        pictures_.wait();
}

void EarlyStartUp::WaitForFonts()
{
    if (fonts_.joinable())
        fonts_.join();
}

std::pair<WindowPictures, QImage> EarlyStartUp::TakePictures() { return pictures_.get(); }

BorderWindow* StartUp(TApplication& application, EarlyStartUp* early)
{
    application.SetTitle(QStringLiteral("Tamarell"));
    if (!early) {
        application.SetIcon(QIcon(QPixmap::fromImage(ApplicationIconImage())));
        return application.CreateForm<BorderWindow>();
    }
    auto [pictures, icon] = early->TakePictures();
    application.SetIcon(QIcon(QPixmap::fromImage(icon)));
    return application.CreateForm<BorderWindow>(pictures, [early] { early->WaitForFonts(); });
}

}  // namespace tamarell
