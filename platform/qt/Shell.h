// The desktop's handlers for links, behind a seam that tests replace.
#pragma once

#include <QUrl>

#include <functional>

namespace tamarell {

using UrlOpener = std::function<void(const QUrl& url)>;

// Hands the URL to the desktop (a "mailto:" link to the user's mail
// program). Whether the desktop managed is not reported.
void ShellOpen(const QUrl& url);

// Replaces the opener; an empty one restores the desktop's. Returns the
// opener it replaced.
UrlOpener SetUrlOpener(UrlOpener opener);

}  // namespace tamarell
