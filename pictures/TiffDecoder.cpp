#include "pictures/TiffDecoder.h"

#include "files/Exception.h"
#include "pictures/PictureLibrary.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <string>

namespace tamarell {
namespace {

// libtiff's functions that the decoder calls.
#define TAMARELL_TIFF_FUNCTIONS(X) \
    X(TIFFClientOpenExt) \
    X(TIFFClose) \
    X(TIFFGetField) \
    X(TIFFGetFieldDefaulted) \
    X(TIFFIsTiled) \
    X(TIFFOpenOptionsAlloc) \
    X(TIFFOpenOptionsFree) \
    X(TIFFOpenOptionsSetErrorHandlerExtR) \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFRGBAImageOK) \
    X(TIFFReadRGBAImageOriented) \
    X(TIFFReadScanline) \
    X(TIFFScanlineSize) \
    X(TIFFSetErrorHandler) \
    X(TIFFSetWarningHandler)
TAMARELL_TIFF_FUNCTIONS(TAMARELL_LIBRARY_POINTER)

// Opens libtiff on the first picture that needs it (PictureLibrary.h).
TAMARELL_LIBRARY_OPENER(OpenLibtiff, kTiffLibrary, "TIFF pictures", TAMARELL_TIFF_FUNCTIONS)

[[noreturn]] void NotValid() { throw EInvalidGraphic("TIFF image is not valid"); }

// The file as libtiff reads it: a read-only stream over the bytes in memory.
struct Reading {
    std::span<const std::uint8_t> file;
    std::uint64_t at = 0;
};

tmsize_t ReadBytes(thandle_t handle, void* buffer, tmsize_t wanted)
{
    auto* reading = static_cast<Reading*>(handle);
    if (wanted <= 0 || reading->at >= reading->file.size())
        return 0;
    const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), reading->file.size() - reading->at);
    std::memcpy(buffer, reading->file.data() + reading->at, count);
    reading->at += count;
    return static_cast<tmsize_t>(count);
}
tmsize_t WriteBytes(thandle_t, void*, tmsize_t) { return 0; }
toff_t Seek(thandle_t handle, toff_t offset, int whence)
{
    auto* reading = static_cast<Reading*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? reading->at : whence == SEEK_END ? reading->file.size() : 0;
    // Past the end is allowed, as for a file: the next read gives nothing.
    reading->at = base + offset;
    return reading->at;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) { return static_cast<Reading*>(handle)->file.size(); }
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

// libtiff's messages go nowhere: returning 1 tells it that they were
// handled, so its own handlers, which print, are not called.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// No single allocation of libtiff's larger than a strip of the largest
// picture could need: 16-bit RGBA samples of every pixel.
constexpr tmsize_t kMaxSingleAllocation = static_cast<tmsize_t>(kMaxPicturePixels * 8);

TiffHandle Open(Reading& reading)
{
    OpenLibtiff();
    // Messages that libtiff sends before the file is open, or from code
    // that does not take the handle's own handlers, go to its global ones.
    static const bool silenced = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)silenced;
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        NotValid();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    // "m": never map the file; the reading is the bytes themselves.
    TiffHandle tiff(TIFFClientOpenExt("picture.tif", "rm", &reading, ReadBytes, WriteBytes, Seek, Close, Size, Map,
                                      Unmap, options.get()));
    if (!tiff)
        NotValid();
    return tiff;
}

std::uint8_t Unpremultiplied(std::uint32_t sample, std::uint32_t alpha)
{
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sample * 255 + alpha / 2) / alpha));
}

// Pixels whose colour libtiff gives multiplied by their alpha made straight.
void Unpremultiply(TPngImage& picture)
{
    for (int y = 0; y < picture.Height(); ++y) {
        std::uint32_t* row = picture.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint32_t pixel = row[x];
            const std::uint32_t alpha = pixel >> 24;
            if (alpha == 255)
                continue;
            if (alpha == 0) {
                row[x] = 0;
                continue;
            }
            row[x] = Unpremultiplied(pixel & 0xFF, alpha) | Unpremultiplied(pixel >> 8 & 0xFF, alpha) << 8 |
                     static_cast<std::uint32_t>(Unpremultiplied(pixel >> 16 & 0xFF, alpha)) << 16 | alpha << 24;
        }
    }
}

// Grey with alpha in strips, read row by row: libtiff's RGBA reading drops
// the alpha of 16-bit grey. Samples of 16 bits are scaled with rounding.
void ReadGreyWithAlpha(TIFF* tiff, TPngImage& picture, int bits, bool whiteIsZero, bool premultiplied)
{
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    const std::size_t needed = static_cast<std::size_t>(picture.Width()) * 2 * static_cast<std::size_t>(bits / 8);
    if (rowBytes <= 0 || static_cast<std::size_t>(rowBytes) < needed)
        NotValid();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    for (int y = 0; y < picture.Height(); ++y) {
        if (TIFFReadScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            NotValid();
        std::uint32_t* pixels = picture.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x) {
            std::uint32_t grey = 0;
            std::uint32_t alpha = 0;
            if (bits == 8) {
                grey = row[static_cast<std::size_t>(x) * 2];
                alpha = row[static_cast<std::size_t>(x) * 2 + 1];
            } else {
                std::uint16_t samples[2];
                std::memcpy(samples, row.data() + static_cast<std::size_t>(x) * 4, 4);  // in the machine's order
                grey = (samples[0] * 255u + 32767u) / 65535u;
                alpha = (samples[1] * 255u + 32767u) / 65535u;
            }
            if (whiteIsZero)
                grey = 255 - grey;
            pixels[x] = grey | grey << 8 | grey << 16 | alpha << 24;
        }
    }
    if (premultiplied)
        Unpremultiply(picture);
}

// The first directory's ICC profile tag, or nothing.
std::vector<std::uint8_t> IccProfileOf(TIFF* tiff)
{
    std::uint32_t size = 0;
    void* profile = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &profile) || !profile || size == 0)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(profile);
    return {bytes, bytes + size};
}

}  // namespace

std::vector<std::uint8_t> TiffColourProfile(std::span<const std::uint8_t> file)
{
    try {
        Reading reading{file};
        return IccProfileOf(Open(reading).get());
    } catch (const EInvalidGraphic&) {
        return {};
    }
}

TiffPicture DecodeTiff(std::span<const std::uint8_t> file)
{
    Reading reading{file};
    const TiffHandle tiff = Open(reading);
    TIFF* t = tiff.get();

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height) || width == 0 ||
        height == 0)
        NotValid();
    if (static_cast<std::uint64_t>(width) * height > kMaxPicturePixels)
        throw EInvalidGraphic("TIFF image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels): " + MostPixelsWords());
    char message[1024] = {};
    if (!TIFFRGBAImageOK(t, message))
        NotValid();

    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint16_t photometric = 0;
    std::uint16_t planar = 0;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool hasPhotometric = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    const std::uint16_t alpha = extraCount >= 1 && extra ? extra[0] : EXTRASAMPLE_UNSPECIFIED;
    const bool grey = hasPhotometric && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);

    TiffPicture result;
    result.iccProfile = IccProfileOf(t);

    result.pixels = std::make_unique<TPngImage>(static_cast<int>(width), static_cast<int>(height));
    TPngImage& picture = *result.pixels;
    if (grey && samples == 2 && extraCount == 1 && planar == PLANARCONFIG_CONTIG && (bits == 8 || bits == 16) &&
        !TIFFIsTiled(t) && alpha != EXTRASAMPLE_UNSPECIFIED) {
        ReadGreyWithAlpha(t, picture, bits, photometric == PHOTOMETRIC_MINISWHITE, alpha == EXTRASAMPLE_ASSOCALPHA);
        return result;
    }

    // Each pixel a 32-bit word of red in bits 0-7, green, blue, then alpha,
    // as TPngImage keeps it. Asked for the file's own orientation, libtiff
    // leaves the rows and columns as stored.
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        orientation = ORIENTATION_TOPLEFT;
    if (!TIFFReadRGBAImageOriented(t, width, height, picture.ScanLine(0), orientation, 1))
        NotValid();
    // libtiff multiplies colour by alpha for every kind but grey, and gives
    // premultiplied samples as they are stored.
    const bool hasAlpha = alpha == EXTRASAMPLE_ASSOCALPHA || alpha == EXTRASAMPLE_UNASSALPHA;
    if (hasAlpha && (!grey || alpha == EXTRASAMPLE_ASSOCALPHA))
        Unpremultiply(picture);
    return result;
}

}  // namespace tamarell
