#include "ui/Startup.h"

#include "platform/Picture.h"
#include "ui/toolkit/GraphicImage.h"
#include "ui/toolkit/TApplication.h"
#include "ui/Unit1.h"
#include "ui/resources/WindowPictures.h"

#include <QIcon>
#include <QPixmap>

namespace tamarell {
namespace {

QIcon ApplicationIcon()
{
    TPicture icon;
    icon.LoadFromBytes("ico", ApplicationIconIco());
    return QIcon(QPixmap::fromImage(GraphicImage(icon.Graphic())));
}

}  // namespace

TForm1* StartUp(TApplication& Application)
{
    Application.SetTitle(QStringLiteral("Tamarell"));
    Application.SetIcon(ApplicationIcon());
    return Application.CreateForm<TForm1>();
}

}  // namespace tamarell
