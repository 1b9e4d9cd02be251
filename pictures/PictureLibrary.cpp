#include "pictures/PictureLibrary.h"

#include "files/Exception.h"

#include <dlfcn.h>

#include <utility>

namespace tamarell {

void* OpenedLibrary::FindSymbol(const char* name) const
{
    void* symbol = ::dlsym(handle_, name);
    if (!symbol)
        throw EInvalidGraphic(message_);
    return symbol;
}

OpenedLibrary OpenPictureLibrary(const PictureLibrary& library, std::string_view pictures)
{
    const std::string package(library.package);
    std::string message = std::string(pictures) + " need " + package + " (apt-get install " + package + ")";
    // Opened at once and local: its functions are found by name here, and
    // nothing else of ours should bind to them by chance.
    void* handle = ::dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw EInvalidGraphic(message);
    return OpenedLibrary(handle, std::move(message));
}

}  // namespace tamarell
