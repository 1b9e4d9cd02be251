// The libraries tamarell-cli opens on first use: which of them a run maps,
// read from the dynamic loader's own account of every object it loads
// (LD_DEBUG=files), so that they stay out of a run whose picture does not
// need them; and what a run says when one of them is missing.
#include "builder/BorderCartridge.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tamarell {
namespace {

// The libraries that only some picture kinds need, and the palette
// library with its OpenMP runtime.
const std::vector<std::string> kOnFirstUse = {"libjpeg.so.62",  "libpng16.so.16", "libheif.so.1",
                                              "libtiff.so.6",   "libwebp.so.7",   "libgif.so.7",
                                              "liblcms2.so.2",  "libimagequant.so.0", "libgomp.so.1"};

// The objects the loader mapped for the command line run with `arguments`
// (the shell that starts it maps only the C library), by file name.
std::set<std::string> LoadedBy(const std::string& arguments, int& exitCode)
{
    const std::filesystem::path folder = "ld-debug";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    ::setenv("LD_DEBUG", "files", 1);
    ::setenv("LD_DEBUG_OUTPUT", (folder / "objects").c_str(), 1);
    exitCode = test::RunCli(arguments).exitCode;
    ::unsetenv("LD_DEBUG");
    ::unsetenv("LD_DEBUG_OUTPUT");
    std::set<std::string> objects;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream log(entry.path());
        for (std::string line; std::getline(log, line);) {
            // "    123:\tfile=libpng16.so.16 [0];  needed by ..."
            const std::size_t at = line.find("file=");
            if (at == std::string::npos)
                continue;
            const std::size_t end = line.find_first_of(" \t;", at);
            objects.insert(std::filesystem::path(line.substr(at + 5, end - at - 5)).filename().string());
        }
    }
    return objects;
}

// A picture of each kind the cases read, and the build's data files.
void WritePictures()
{
    test::WriteFile(kTemplateFileName, test::MakeRasterTemplate());
    test::WriteFile(kLoaderFileName, Bytes(156, 0x11));
    auto colour = [](int x, int y) { return RGB(x * 3, y * 5, x ^ y); };
    auto rgba = [](int x, int y) {
        return 0xFF000000u | static_cast<std::uint32_t>(x * 4) | std::uint32_t(y * 5) << 8 |
               std::uint32_t((x * y) & 0xFF) << 16;
    };
    test::WriteFile("border.bmp", tools::MakeBmp24(256, 192, colour));
    test::WriteFile("photo.jpg", tools::MakeJpeg(64, 48, colour));
    test::WriteFile("photo.png", tools::MakePng(64, 48, rgba));
    test::WriteFile("photo.webp", tools::MakeWebp(64, 48, rgba));
    test::WriteFile("photo.gif", tools::WriteGif({.width = 8, .height = 8, .palette = {RGB(1, 2, 3), RGB(200, 100, 0)}}));
    test::WriteFile("photo.tif", tools::WriteTiff({.width = 8, .height = 8}));
    test::WriteFile("photo.avif", tools::MakeHeif(16, 16, rgba));
    // A gamma of 1.0 (100000 in the chunk), which only lcms2 converts.
    const Bytes linear = tools::PngChunk("gAMA", Bytes{0x00, 0x01, 0x86, 0xA0});
    test::WriteFile("linear.png", tools::DeflatedPng(8, 8, 2, 8, [](int) { return Bytes(24, 0x80); }, linear));
}

TEST(LoadedLibraries, ARunMapsOnlyTheLibrariesItsPictureNeeds)
{
    test::TempFolder folder;
    WritePictures();
    struct Case {
        const char* arguments;
        std::set<std::string> needs;  // the libraries of kOnFirstUse it maps
    };
    const Case cases[] = {
        {"border.bmp", {}},
        {"--fit cover photo.jpg", {"libjpeg.so.62"}},
        // TWiLight Menu++'s border is a PNG file.
        {"--target twilight --fit cover -o default.png photo.jpg", {"libjpeg.so.62", "libpng16.so.16"}},
        {"--target twilight --fit cover -o default.png border.bmp", {"libpng16.so.16"}},
        {"--target exploader --fit cover -o gbaframe.bmp photo.png", {"libpng16.so.16"}},
        // A palette of more colours than 256 is libimagequant's.
        {"--target gbarunner2 --fit cover -o border.bin photo.png",
         {"libpng16.so.16", "libimagequant.so.0", "libgomp.so.1"}},
        // Each library is seen when it is used, so the others' absence means
        // they were not.
        {"--fit cover photo.webp", {"libwebp.so.7"}},
        {"--fit cover photo.gif", {"libgif.so.7"}},
        // libtiff's WebP and JPEG compressions.
        {"--fit cover photo.tif", {"libtiff.so.6", "libwebp.so.7", "libjpeg.so.62"}},
        {"--fit cover photo.avif", {"libheif.so.1"}},
        {"--fit cover linear.png", {"libpng16.so.16", "liblcms2.so.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        int exitCode = -1;
        const std::set<std::string> objects = LoadedBy(c.arguments, exitCode);
        ASSERT_EQ(exitCode, 0);
        ASSERT_TRUE(objects.contains("libc.so.6")) << "the loader's account was not read";
        for (const std::string& library : kOnFirstUse)
            EXPECT_EQ(objects.contains(library), c.needs.contains(library)) << library;
    }
}

TEST(LoadedLibraries, AMissingLibraryRefusesItsKindAloneAndNamesItsPackage)
{
    // An empty file of the library's name first on the loader's path is a
    // library that cannot be opened, as on a machine without it.
    test::TempFolder folder;
    WritePictures();
    struct Case {
        const char* soname;
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"libheif.so.1", "--fit cover photo.avif", "photo.avif: AVIF pictures need libheif1 (apt-get install libheif1)"},
        {"libtiff.so.6", "--fit cover photo.tif", "photo.tif: TIFF pictures need libtiff6 (apt-get install libtiff6)"},
        {"libwebp.so.7", "--fit cover photo.webp", "photo.webp: WebP pictures need libwebp7 (apt-get install libwebp7)"},
        {"libgif.so.7", "--fit cover photo.gif", "photo.gif: GIF pictures need libgif7 (apt-get install libgif7)"},
        {"liblcms2.so.2", "--fit cover linear.png",
         "linear.png: Pictures with a colour profile need liblcms2-2 (apt-get install liblcms2-2)"},
        {"libimagequant.so.0", "--target gbarunner2 --fit cover -o border.bin photo.png",
         "Borders with a palette need libimagequant0 (apt-get install libimagequant0)"},
        // Last, as the cases before read PNG and JPEG pictures.
        {"libjpeg.so.62", "--fit cover photo.jpg",
         "photo.jpg: JPEG pictures need libjpeg62-turbo (apt-get install libjpeg62-turbo)"},
        {"libpng16.so.16", "--fit cover photo.png", "photo.png: PNG pictures need libpng16-16 (apt-get install libpng16-16)"},
        // Writing one, too: TWiLight Menu++'s border.
        {"libpng16.so.16", "--target twilight -o default.png border.bmp",
         "PNG pictures need libpng16-16 (apt-get install libpng16-16)"},
    };
    std::filesystem::create_directory("missing");
    ::setenv("LD_LIBRARY_PATH", std::filesystem::absolute("missing").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        test::WriteFile(std::filesystem::path("missing") / c.soname, {});
        const test::CliResult run = test::RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, std::string(c.message) + "\n");
    }
    // Every one of them missing, the kinds that need none still work.
    for (const char* arguments : {"border.bmp", "--fit cover border.bmp", "--target exploader -o gbaframe.bmp border.bmp"}) {
        SCOPED_TRACE(arguments);
        const test::CliResult run = test::RunCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    ::unsetenv("LD_LIBRARY_PATH");
}

}  // namespace
}  // namespace tamarell
