#include "ui/toolkit/Shell.h"

#include "files/Exception.h"

#include <QDesktopServices>

namespace tamarell {
namespace {

bool OpenWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

UrlOpener& CurrentOpener()
{
    static UrlOpener opener = OpenWithDesktop;
    return opener;
}

}  // namespace

void ShellOpen(const QUrl& url)
{
    // Without this the click would do nothing at all, and the user would not
    // know to write the mail by hand.
    if (!CurrentOpener()(url))
        throw Exception("No program is set up to open the link " + url.toString().toStdString());
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(CurrentOpener());
    CurrentOpener() = opener ? std::move(opener) : UrlOpener(OpenWithDesktop);
    return previous;
}

}  // namespace tamarell
