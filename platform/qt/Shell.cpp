/*
 * Passes links to one replaceable opener shared by the whole program.
 */
#include "platform/qt/Shell.h"

#include <QDesktopServices>

namespace tamarell {
namespace {

void OpenWithDesktop(const QUrl& url) { QDesktopServices::openUrl(url); }

UrlOpener& CurrentOpener()
{
    static UrlOpener opener = OpenWithDesktop;
    return opener;
}

}  // namespace

void ShellOpen(const QUrl& url) { CurrentOpener()(url); }

UrlOpener SetUrlOpener(UrlOpener opener)
{
    // Moved out before the slot is assigned again, because a moved-from std::function has an
    // unspecified value.
    UrlOpener previous = std::move(CurrentOpener());
    CurrentOpener() = opener ? std::move(opener) : UrlOpener(OpenWithDesktop);
    return previous;
}

}  // namespace tamarell
