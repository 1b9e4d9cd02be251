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

QIcon ApplicationIcon()
{
    TPicture icon;
    icon.LoadFromBytes("ico", ApplicationIconIco());
    return QIcon(QPixmap::fromImage(GraphicImage(icon.Graphic())));
}

}  // namespace

EarlyStartUp::EarlyStartUp()
    : fonts_([] { FcInit(); }), pictures_(std::async(std::launch::async, DecodeWindowPictures))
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

WindowPictures EarlyStartUp::TakePictures() { return pictures_.get(); }

BorderWindow* StartUp(TApplication& application, EarlyStartUp* early)
{
    application.SetTitle(QStringLiteral("Tamarell"));
    application.SetIcon(ApplicationIcon());
    if (!early)
        return application.CreateForm<BorderWindow>();
    early->WaitForFonts();
    return application.CreateForm<BorderWindow>(early->TakePictures());
}

}  // namespace tamarell
