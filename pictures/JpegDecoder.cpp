#include "pictures/JpegDecoder.h"

#include "files/Exception.h"
#include "pictures/PictureLibrary.h"

#include <algorithm>
#include <csetjmp>
#include <utility>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace tamarell {
namespace {

#define TAMARELL_JPEG_FUNCTIONS(X) \
    X(jpeg_std_error) \
    X(jpeg_CreateDecompress) \
    X(jpeg_mem_src) \
    X(jpeg_read_header) \
    X(jpeg_has_multiple_scans) \
    X(jpeg_calc_output_dimensions) \
    X(jpeg_start_decompress) \
    X(jpeg_read_scanlines) \
    X(jpeg_finish_decompress) \
    X(jpeg_skip_scanlines) \
    X(jpeg_abort_decompress) \
    X(jpeg_destroy_decompress)
TAMARELL_JPEG_FUNCTIONS(TAMARELL_LIBRARY_POINTER)

TAMARELL_LIBRARY_OPENER(OpenLibjpeg, kJpegLibrary, "JPEG pictures", TAMARELL_JPEG_FUNCTIONS)

// Progressive files can repeat scans over the whole picture; each costs a
// pass over every block. Real encoders write about ten. Both a scan count
// and a scan-times-pixels budget are enforced so that a tiny file claiming a
// huge picture cannot keep the decoder busy for minutes.
constexpr int kMaxScans = 500;
constexpr std::uint64_t kMaxScanPixels = kMaxPicturePixels * 16;

// The library's own memory pools are capped too; a picture at the pixel
// limit needs about 400 MiB of coefficients when it is progressive.
constexpr long kMaxLibraryMemory = 512L << 20;

// A file of several scans (progressive, or a multi-scan baseline file) is
// decoded from a buffer of every coefficient of the picture, two bytes each,
// kept until its last scan: 1.5 times the pixels' count in bytes for a
// common colour file, 3 times for one without colour subsampling. With the
// decoded picture beside it, that is refused past this budget, so that a
// few hundred bytes claiming 8192 x 8192 pixels cannot take half a
// gigabyte. A 24-megapixel progressive photo takes 168 MiB decoded whole,
// and a few more than its coefficients decoded for the screen.
constexpr std::uint64_t kMaxMultiScanBytes = std::uint64_t{256} << 20;
// What RunDecode returns for a file over that budget: not a library code.
constexpr int kOverMultiScanBudget = -1;

// The bytes of the coefficient buffers the library allocates for a file of
// several scans: each component's blocks, rounded up to whole groups of its
// sampling factors, 64 coefficients of two bytes a block.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo)
{
    std::uint64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        auto roundUp = [](std::uint64_t n, int factor) {
            const auto f = static_cast<std::uint64_t>(std::max(factor, 1));
            return (n + f - 1) / f * f;
        };
        bytes += roundUp(c.width_in_blocks, c.h_samp_factor) * roundUp(c.height_in_blocks, c.v_samp_factor) *
                 sizeof(JBLOCK);
    }
    return bytes;
}

// The error manager: libjpeg reports a fatal error by calling error_exit,
// which must not return. It jumps back to the setjmp in RunDecode, which
// turns the message number into our exception once libjpeg's frames are
// gone. Warnings (such as a file that ends early) are not errors.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    ErrorManager* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

struct ProgressMonitor {
    jpeg_progress_mgr pub;
    std::uint64_t pixels;
};

// Called by libjpeg while it reads the scans of a multi-scan file.
void MonitorProgress(j_common_ptr cinfo)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    const auto* monitor = reinterpret_cast<const ProgressMonitor*>(cinfo->progress);
    const auto scans = static_cast<std::uint64_t>(decompress->input_scan_number);
    if (decompress->input_scan_number > kMaxScans || scans * monitor->pixels > kMaxScanPixels)
        ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, 0);
}

// What survives a longjmp: only plain data of the caller and objects owned
// by the caller, never automatic objects of RunDecode with destructors.
struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    ProgressMonitor progress;
    int side;  // decode only as much as fills side x side; 0 for all of it
    const ShownSize* shown;  // or only as much as shows at this size; nullptr for all of it
    bool turned;             // whether the picture is shown turned a quarter
    std::uint64_t multiScanBytes;  // what a file of several scans takes to decode
    std::unique_ptr<TJPEGImage> image;
    std::vector<JSAMPLE> row;
};

// The library decodes at 1/2, 1/4 or 1/8 of the size for little more than
// that part of the work. The largest reduction whose result is still at
// least `side` pixels along the picture's longer edge.
constexpr unsigned kScaleDenominators[] = {8, 4, 2};

unsigned ScaleDenominator(std::uint64_t longerEdge, int side)
{
    for (unsigned denominator : kScaleDenominators) {
        if (longerEdge / denominator >= static_cast<std::uint64_t>(side))
            return denominator;
    }
    return 1;
}

constexpr unsigned kEighths = 8;

std::uint32_t PackRgb(const JSAMPLE* p) { return RGB(p[0], p[1], p[2]); }

// Adobe writes CMYK inverted (0 is full ink); other writers do not. The ink
// is taken out of white channel by channel.
std::uint32_t PackCmyk(const JSAMPLE* p, bool inverted)
{
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    return RGB(c * k / 255, m * k / 255, y * k / 255);
}

// The rows of a decoded picture `width` x `height` that its fit reads:
// for a box covered from the middle of the picture, the box's shape
// across the whole width, a few rows more on each side than the fit's
// taps reach (area averaging reads the rows a target row covers, the
// cubic taps two beyond); else every row.
std::pair<unsigned, unsigned> ShownRows(unsigned width, unsigned height, const DecodeState& state)
{
    if (!state.shown || !state.shown->centredPart || state.turned || state.shown->width <= 0 ||
        state.shown->height <= 0)
        return {0, height};
    constexpr double kSpareRows = 3;
    const double shownRows = static_cast<double>(width) * state.shown->height / state.shown->width;
    if (shownRows >= height)
        return {0, height};
    const double top = (height - shownRows) / 2;
    const auto first = static_cast<unsigned>(std::max(0.0, std::floor(top - kSpareRows)));
    const auto past = static_cast<unsigned>(std::min<double>(height, std::ceil(top + shownRows + kSpareRows)));
    return {first, past};
}

// Returns 0 on success, else the library's message number. No automatic
// object here has a destructor: libjpeg may jump back to the setjmp below.
int RunDecode(DecodeState& state, std::span<const std::uint8_t> file)
{
    jpeg_decompress_struct& cinfo = state.cinfo;
    if (setjmp(state.error.jump))
        return state.error.pub.msg_code;

    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);

    const std::uint64_t pixels = std::uint64_t{cinfo.image_width} * cinfo.image_height;
    if (pixels > kMaxPicturePixels)
        return JERR_IMAGE_TOO_BIG;
    state.progress.pixels = pixels;

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (state.side > 0) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = ScaleDenominator(std::max(cinfo.image_width, cinfo.image_height), state.side);
    } else if (state.shown) {
        cinfo.scale_num = JpegScaleEighths(cinfo.image_width, cinfo.image_height, *state.shown, state.turned);
        cinfo.scale_denom = kEighths;
    }
    if (jpeg_has_multiple_scans(&cinfo)) {
        jpeg_calc_output_dimensions(&cinfo);
        const std::uint64_t picture = std::uint64_t{cinfo.output_width} * cinfo.output_height * sizeof(std::uint32_t);
        state.multiScanBytes = CoefficientBytes(cinfo) + picture;
        if (state.multiScanBytes > kMaxMultiScanBytes)
            return kOverMultiScanBudget;
    }
    jpeg_start_decompress(&cinfo);

    const unsigned components = static_cast<unsigned>(cinfo.output_components);
    if (components != (cmyk ? 4u : 3u))
        return JERR_CONVERSION_NOTIMPL;
    state.image = std::make_unique<TJPEGImage>(static_cast<int>(cinfo.output_width),
                                               static_cast<int>(cinfo.output_height), TPixelStart::Unset);
    state.row.resize(std::size_t{cinfo.output_width} * components);
    const bool inverted = cinfo.saw_Adobe_marker;
    // Rows no fit reads are left black: those above are skipped (their data
    // is still read, but not drawn), and those below not decoded at all.
    const auto [firstRow, pastRow] = ShownRows(cinfo.output_width, cinfo.output_height, state);
    const std::size_t rowBytes = std::size_t{cinfo.output_width} * sizeof(std::uint32_t);
    if (firstRow > 0) {
        std::memset(state.image->ScanLine(0), 0, rowBytes * firstRow);
        if (jpeg_skip_scanlines(&cinfo, firstRow) != firstRow)
            return JERR_INPUT_EOF;
    }
    if (pastRow < cinfo.output_height)
        std::memset(state.image->ScanLine(static_cast<int>(pastRow)), 0, rowBytes * (cinfo.output_height - pastRow));
    while (cinfo.output_scanline < pastRow) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW rows[1] = {state.row.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            return JERR_INPUT_EOF;  // not reached with a memory source
        std::uint32_t* out = state.image->ScanLine(y);
        const JSAMPLE* in = state.row.data();
        for (unsigned x = 0; x < cinfo.output_width; ++x, in += components)
            out[x] = cmyk ? PackCmyk(in, inverted) : PackRgb(in);
    }
    if (pastRow < cinfo.output_height)
        jpeg_abort_decompress(&cinfo);
    else
        jpeg_finish_decompress(&cinfo);
    return 0;
}

// Tears the decompressor down under a jump target of its own: the one that
// RunDecode set went with its frame, and jumping there would be undefined.
void DestroyDecompress(DecodeState& state)
{
    if (setjmp(state.error.jump) == 0)
        jpeg_destroy_decompress(&state.cinfo);
}

// Decodes the whole picture, or with `side` only as much of it as fills
// side x side; gives the picture's own size either way.
std::unique_ptr<TJPEGImage> Decode(std::span<const std::uint8_t> file, int side, const ShownSize* shown, bool turned,
                                   int& width, int& height)
{
    OpenLibjpeg();
    DecodeState state{};
    state.side = side;
    state.shown = shown;
    state.turned = turned;
    state.cinfo.err = jpeg_std_error(&state.error.pub);
    state.error.pub.error_exit = ErrorExit;
    state.error.pub.emit_message = EmitMessage;
    state.error.pub.output_message = OutputMessage;

    // jpeg_create_decompress can itself fail (out of memory); it reports
    // through the same manager.
    int code = 0;
    if (setjmp(state.error.jump)) {
        code = state.error.pub.msg_code;
    } else {
        jpeg_create_decompress(&state.cinfo);
        state.cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
        state.progress.pub.progress_monitor = MonitorProgress;
        state.cinfo.progress = &state.progress.pub;
        code = RunDecode(state, file);
    }
    width = static_cast<int>(state.cinfo.image_width);
    height = static_cast<int>(state.cinfo.image_height);
    DestroyDecompress(state);
    if (code == kOverMultiScanBudget)
        throw EInvalidGraphic("JPEG image is too large to decode (" + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels in several scans take " +
                              std::to_string(state.multiScanBytes >> 20) + " MiB; at most " +
                              std::to_string(kMaxMultiScanBytes >> 20) + " MiB are used)");
    if (code != 0)
        throw EInvalidGraphic("JPEG error #" + std::to_string(code));
    return std::move(state.image);
}

}  // namespace

unsigned JpegScaleEighths(std::uint64_t width, std::uint64_t height, const ShownSize& shown, bool turned)
{
    if (turned)
        std::swap(width, height);
    const auto boxWidth = static_cast<std::uint64_t>(std::max(shown.width, 1));
    const auto boxHeight = static_cast<std::uint64_t>(std::max(shown.height, 1));
    // n/8 of the picture is at least twice its shown size along an axis when
    // n * side >= 16 * box: the shown scale is box / side.
    for (unsigned n = 1; n < kEighths; ++n) {
        const bool across = n * width >= 2 * kEighths * boxWidth;
        const bool down = n * height >= 2 * kEighths * boxHeight;
        if (shown.fillsBox ? across && down : across || down)
            return n;
    }
    return kEighths;
}

std::unique_ptr<TJPEGImage> DecodeJpeg(std::span<const std::uint8_t> file)
{
    int width = 0, height = 0;
    return Decode(file, 0, nullptr, false, width, height);
}

std::unique_ptr<TJPEGImage> DecodeJpegShown(std::span<const std::uint8_t> file, const ShownSize& shown, bool turned)
{
    int width = 0, height = 0;
    return Decode(file, 0, &shown, turned, width, height);
}

JpegPreview DecodeJpegPreview(std::span<const std::uint8_t> file, int side)
{
    JpegPreview preview;
    preview.image = Decode(file, side, nullptr, false, preview.width, preview.height);
    return preview;
}

}  // namespace tamarell
