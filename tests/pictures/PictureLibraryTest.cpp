#include "pictures/PictureLibrary.h"

#include "files/Exception.h"
#include "tests/support/Messages.h"

#include <gtest/gtest.h>

#include <string>

namespace tamarell {
namespace {

using GifOpen = int (*)(const char*);

TEST(PictureLibrary, AMissingLibraryOrFunctionNamesItsPackage)
{
    // A library the machine does not have, and one it has that lacks a
    // function asked for: both are refused with what to install.
    struct Case {
        const char* what;
        PictureLibrary library;
        const char* function;
    };
    const Case cases[] = {
        {"no such library", {.soname = "libtamarell-none.so.9", .package = "libtamarell-none9"}, nullptr},
        {"no such function", {.soname = kGifLibrary.soname, .package = "libtamarell-none9"}, "TamarellNoSuchFunction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = test::MessageOf<EInvalidGraphic>([&] {
            const OpenedLibrary library = OpenPictureLibrary(c.library, "HEIC pictures");
            (void)library.Find<GifOpen>(c.function);
        });
        EXPECT_EQ(message, "HEIC pictures need libtamarell-none9 (apt-get install libtamarell-none9)");
    }
}

TEST(PictureLibrary, EachDecodersLibraryIsOnTheMachineWithItsFunctions)
{
    // The sonames are Debian's: a wrong one would refuse every picture of
    // its kind on a machine that has the library.
    for (const PictureLibrary& library :
         {kHeifLibrary, kTiffLibrary, kWebpLibrary, kGifLibrary, kLcms2Library, kImagequantLibrary}) {
        SCOPED_TRACE(library.soname);
        EXPECT_NO_THROW(OpenPictureLibrary(library, "These pictures"));
    }
    const OpenedLibrary gif = OpenPictureLibrary(kGifLibrary, "GIF pictures");
    EXPECT_NE(gif.Find<GifOpen>("DGifOpen"), nullptr);
}

}  // namespace
}  // namespace tamarell
