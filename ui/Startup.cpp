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

FontConfigurationReading::FontConfigurationReading() : thread_([] { FcInit(); }) {}

void FontConfigurationReading::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

BorderWindow* StartUp(TApplication& application, FontConfigurationReading* fonts)
{
    application.SetTitle(QStringLiteral("Tamarell"));
    application.SetIcon(ApplicationIcon());
    if (fonts)
        fonts->Wait();
    return application.CreateForm<BorderWindow>();
}

}  // namespace tamarell
