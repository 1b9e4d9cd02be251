// The desktop's handlers for links, behind a seam that tests replace.
#pragma once

#include <QUrl>

#include <functional>

namespace tamarell {

// Hands a URL to the desktop; false when no program took it.
using UrlOpener = std::function<bool(const QUrl& url)>;

// Hands the URL to the desktop (a "mailto:" link to the user's mail
// program). Raises Exception("No program is set up to open the link URL")
// when the desktop has no program for it. A program that takes the link
// and then fails is not seen here.
void ShellOpen(const QUrl& url);

// Replaces the opener; an empty one restores the desktop's. Returns the
// opener it replaced.
UrlOpener SetUrlOpener(UrlOpener opener);

}  // namespace tamarell
