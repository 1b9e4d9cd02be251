/*
 * Gives the application its title and icon before asking it to create the main window, whose
 * pointer goes back to the caller.
 */
#include "ui/Startup.h"

#include "pictures/Picture.h"
#include "ui/BorderWindow.h"
#include "ui/resources/WindowPictures.h"
#include "ui/toolkit/GraphicImage.h"
#include "ui/toolkit/TApplication.h"

#include <QIcon>
#include <QPixmap>

namespace tamarell {
namespace {

QIcon ApplicationIcon()
{
    TPicture icon;
    icon.LoadFromBytes("ico", ApplicationIconIco());
    // QPixmap needs a live QGuiApplication, so this cannot run before the application object
    // exists.
    return QIcon(QPixmap::fromImage(GraphicImage(icon.Graphic())));
}

}  // namespace

BorderWindow* StartUp(TApplication& application)
{
    application.SetTitle(QStringLiteral("Tamarell"));
    application.SetIcon(ApplicationIcon());
    return application.CreateForm<BorderWindow>();
}

}  // namespace tamarell
