// The picture libraries (JPEG, PNG, HEIC and AVIF, TIFF, WebP, GIF) and the
// colour-profile library, opened when a picture first needs one rather than
// linked. Linked, every process would map them and run their initialisers
// before main: libheif alone brings the HEVC and AV1 codecs, and libde265
// builds its tables at start, which cost a cartridge built from a bitmap
// more than the build itself; libjpeg and libpng together cost the window
// a fortieth of its start, for pictures it decodes on another thread or not
// at all. Opened here, a run maps only what its picture uses, and a machine
// without one of them still reads every other kind. libimagequant, which
// chooses the palettes of some loaders' borders, is opened the same way.
//
// A decoder declares the library's functions it calls as pointers of the
// same names inside namespace tamarell (TAMARELL_LIBRARY_POINTER), so its
// calls read as calls into the library, and fills them through
// OpenPictureLibrary before its first call (TAMARELL_LIBRARY_OPENER).
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tamarell {

// A library as Debian installs it.
struct PictureLibrary {
    const char* soname;        // the name the dynamic loader opens: "libheif.so.1"
    std::string_view package;  // the package that holds it: "libheif1"
};

inline constexpr PictureLibrary kJpegLibrary{.soname = "libjpeg.so.62", .package = "libjpeg62-turbo"};
inline constexpr PictureLibrary kPngLibrary{.soname = "libpng16.so.16", .package = "libpng16-16"};
inline constexpr PictureLibrary kHeifLibrary{.soname = "libheif.so.1", .package = "libheif1"};
inline constexpr PictureLibrary kTiffLibrary{.soname = "libtiff.so.6", .package = "libtiff6"};
inline constexpr PictureLibrary kWebpLibrary{.soname = "libwebp.so.7", .package = "libwebp7"};
inline constexpr PictureLibrary kGifLibrary{.soname = "libgif.so.7", .package = "libgif7"};
inline constexpr PictureLibrary kLcms2Library{.soname = "liblcms2.so.2", .package = "liblcms2-2"};
// The palette choice of the loaders' borders (targets/BorderPalette.cpp).
inline constexpr PictureLibrary kImagequantLibrary{.soname = "libimagequant.so.0", .package = "libimagequant0"};

// A library opened; it stays open for the rest of the process.
class OpenedLibrary {
public:
    // The function `name` of the library, as `Function` (a pointer type).
    template <class Function>
    Function Find(const char* name) const
    {
        return reinterpret_cast<Function>(FindSymbol(name));
    }

private:
    friend OpenedLibrary OpenPictureLibrary(const PictureLibrary&, std::string_view);
    OpenedLibrary(void* handle, std::string message) : handle_(handle), message_(std::move(message)) {}
    void* FindSymbol(const char* name) const;

    void* handle_;
    std::string message_;
};

// Opens `library` for `pictures` ("HEIC pictures", "Pictures with a colour
// profile"), which the message of a refusal names. Raises
// EInvalidGraphic("HEIC pictures need libheif1 (apt-get install libheif1)")
// when the library cannot be opened, and the same when a function Find
// asks for is missing from it (a library too old). Opening it again
// returns the same library.
OpenedLibrary OpenPictureLibrary(const PictureLibrary& library, std::string_view pictures);

}  // namespace tamarell

// A pointer named as the library function `name`, of its type, declared in
// a decoder's unnamed namespace inside namespace tamarell: unqualified
// calls there find it before the library's own declaration, so nothing
// links against the library.
#define TAMARELL_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
// Fills the pointer `name` from the OpenedLibrary `library`.
#define TAMARELL_LIBRARY_FIND(name) name = library.Find<decltype(&::name)>(#name);
// Defines `void opener()`, which on its first call opens `which` (a
// PictureLibrary) for `pictures` and fills every pointer that FUNCTIONS(X)
// lists; later calls do nothing, and a call that raised leaves the next to
// try again.
#define TAMARELL_LIBRARY_OPENER(opener, which, pictures, FUNCTIONS) \
    void opener() \
    { \
        static const bool opened = [] { \
            const OpenedLibrary library = OpenPictureLibrary(which, pictures); \
            FUNCTIONS(TAMARELL_LIBRARY_FIND) \
            return true; \
        }(); \
        (void)opened; \
    }
