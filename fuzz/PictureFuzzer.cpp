// Loads the input as a picture of one kind (--kind=EXTENSION, a row of the
// core's table of picture kinds) and, when it is a bitmap, captures the
// border raster from it; any picture (a metafile drawn by the rasterizer) is
// also fitted onto the screen and dithered, the modes chosen by the input's
// length, as the command line converts it. Any failure must be one of our
// exceptions: a crash, a leak, a hang or an allocation beyond the picture
// limits is a finding.
#include "job/BorderChoices.h"
#include "files/Exception.h"
#include "pictures/Picture.h"
#include "pictures/PictureKinds.h"
#include "raster/BorderRaster.h"
#include "raster/Dither.h"
#include "raster/Resample.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The kind every input is read as. libFuzzer leaves flags that start with
// "--" to the target.
std::string gExtension;

// --list-kinds prints "extension corpus" for every extension of every
// picture kind, one a line, for run-picture-fuzzers.cmake: the table is the
// one list of kinds.
void ListKinds()
{
    for (const tamarell::PictureKind& kind : tamarell::PictureKinds()) {
        for (const std::string_view extension : kind.Extensions())
            std::printf("%.*s %.*s\n", static_cast<int>(extension.size()), extension.data(),
                        static_cast<int>(kind.fuzzCorpus.size()), kind.fuzzCorpus.data());
    }
    std::exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    constexpr std::string_view kKindFlag = "--kind=";
    for (int i = 1; i < *argc; ++i) {
        const std::string_view argument = (*argv)[i];
        if (argument == "--list-kinds")
            ListKinds();
        if (argument.starts_with(kKindFlag))
            gExtension = argument.substr(kKindFlag.size());
    }
    if (!tamarell::FindPictureKind(gExtension)) {
        std::fprintf(stderr, "Give the picture kind to read as --kind=EXTENSION (see --list-kinds)\n");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const tamarell::PictureKind* kind = tamarell::FindPictureKind(gExtension);
    // A kind with a decoder of its own for a fitted picture (a photo decoded
    // only as large as it is shown) goes through it too, as the command line
    // decodes a photo it fits onto the screen.
    // A picture kept as its file (a large PNG) is read only as it is fitted.
    if (kind && kind->shownCodec) {
        try {
            // Covered from the middle on every other length, as --fit cover
            // asks: a JPEG then leaves out the rows no fit reads.
            const bool cover = (size & 1) != 0;
            tamarell::TPicture shown;
            shown.LoadFromBytesByContent("input." + gExtension, {data, size},
                                         tamarell::ShownSize{16, 12, cover, cover});
            if (cover || shown.Graphic()->Kind() == tamarell::TGraphicKind::PngRows)
                tamarell::FitGraphic(*shown.Graphic(), cover ? tamarell::FitMode::Cover : tamarell::FitMode::Contain, 0);
        } catch (const tamarell::Exception&) {
        }
    }
    tamarell::TImage image;
    try {
        // A kind the window does not read is loaded as the command line
        // loads it, by its bytes.
        if (kind && !kind->readByWindow)
            image.Picture.LoadFromBytesByContent("input." + gExtension, {data, size});
        else
            image.Picture.LoadFromBytes(gExtension, {data, size});
    } catch (const tamarell::Exception&) {
        return 0;
    }
    if (image.Picture.Width() <= 0 || image.Picture.Height() <= 0)
        __builtin_trap();  // a loaded picture always has a size
    if (image.Picture.Bitmap()) {
        const tamarell::BorderRaster raster = tamarell::CaptureBorderRaster(image.Picture);
        for (std::uint16_t word : raster) {
            if ((word & 0x8000) == 0)
                __builtin_trap();
        }
    }
    // Fitting reads every pixel, which under the sanitizers would make each
    // large input slow; the resampler's paths depend on the picture's shape,
    // which small pictures (down to one row of 65536) cover.
    constexpr std::uint64_t kMaxFittedPixels = std::uint64_t{1} << 16;
    const auto pixels = static_cast<std::uint64_t>(image.Picture.Width()) * static_cast<std::uint64_t>(image.Picture.Height());
    if (pixels <= kMaxFittedPixels) {
        // Every fit and dither mode of the job's tables, chosen by the
        // input's length.
        const auto fits = tamarell::FitChoices();
        const auto dithers = tamarell::DitherChoices();
        // Drawing a metafile larger than its own size may pass the painting
        // budget, which is refused like a broken file.
        tamarell::ScreenPicture screen;
        try {
            screen = tamarell::FitGraphic(*image.Picture.Graphic(), fits[size % fits.size()].value,
                                          tamarell::RGB(0, 0, 0));
        } catch (const tamarell::Exception&) {
            return 0;
        }
        const tamarell::DitherMode dither = dithers[size / fits.size() % dithers.size()].value;
        for (std::uint16_t word : tamarell::DitherBorder(screen, dither)) {
            if ((word & 0x8000) == 0)
                __builtin_trap();
        }
    }
    return 0;
}
