#include "pictures/PngDecoder.h"

#include "files/Exception.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <string>

#include <png.h>

namespace tamarell {
namespace {

// libpng refuses a wider or taller picture while it reads the header; the
// product is checked against kMaxPicturePixels before allocating.
constexpr std::uint32_t kMaxSide =
    static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxPicturePixels, PNG_UINT_31_MAX));
// Ancillary chunks are not needed for the pixels: only a few, of modest
// size, are kept in memory while the file is read.
constexpr png_uint_32 kMaxCachedChunks = 128;
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr int kRgbaBytes = 4;
constexpr png_byte kOpaque = 0xFF;

enum class Outcome { Decoded, Invalid, TooLarge };

// What survives a longjmp: only plain data of the caller and objects owned
// by the caller, never automatic objects of RunDecode with destructors.
struct DecodeState {
    std::span<const std::uint8_t> file;
    std::size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::unique_ptr<TPngImage> image;
    std::uint32_t width = 0, height = 0;  // as the header gives them
};

// libpng's error handler must not return: it jumps back to the setjmp in
// RunDecode. Its default would also print to standard error.
[[noreturn]] void ErrorExit(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep target, png_size_t length)
{
    auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
    if (length > state->file.size() - state->offset)
        png_error(png, "file ends early");
    std::memcpy(target, state->file.data() + state->offset, length);
    state->offset += length;
}

// No automatic object here has a destructor: libpng may jump back to the
// setjmp below from any call.
Outcome RunDecode(DecodeState& state)
{
    png_structp png = state.png;
    png_infop info = state.info;
    if (setjmp(png_jmpbuf(png)))
        return Outcome::Invalid;

    png_set_read_fn(png, &state, ReadFromMemory);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Checksums would stop nearly every mutated input at the first chunk;
    // the fuzzer should reach the decoding behind them.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    state.width = width;
    state.height = height;
    if (std::uint64_t{width} * height > kMaxPicturePixels || width > kMaxPictureSide || height > kMaxPictureSide)
        return Outcome::TooLarge;

    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_add_alpha(png, kOpaque, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t{width} * kRgbaBytes)
        return Outcome::Invalid;

    // Each row is read straight into the picture's own words as bytes R, G,
    // B, A; interlaced passes fill the same rows in turn. Rows go one at a
    // time rather than through a table of every row's address, which for a
    // tall picture would cost twice its pixels.
    state.image = std::make_unique<TPngImage>(static_cast<int>(width), static_cast<int>(height), TPixelStart::Unset);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(state.image->ScanLine(static_cast<int>(y))), nullptr);
    }
    // What follows the image data (text, time, the end chunk) is not read:
    // the pixels are complete, and a file cut short after them still shows.
    return Outcome::Decoded;
}

// The rows hold bytes R, G, B, A in memory order; the words are
// 0xAABBGGRR whatever the host's byte order, which on a little-endian host
// is the same four bytes.
void BytesToWords(TPngImage& image)
{
    if constexpr (std::endian::native == std::endian::little)
        return;
    for (int y = 0; y < image.Height(); ++y) {
        std::uint32_t* row = image.ScanLine(y);
        for (int x = 0; x < image.Width(); ++x) {
            std::uint8_t bytes[kRgbaBytes];
            std::memcpy(bytes, &row[x], kRgbaBytes);
            row[x] = RGB(bytes[0], bytes[1], bytes[2]) | std::uint32_t{bytes[3]} << 24;
        }
    }
}

// Frees libpng's structures under a jump target of its own: the one that
// RunDecode set went with its frame. (libpng does not raise errors while
// tearing down; the target only guarantees that no jump lands in a finished
// frame.)
void DestroyRead(DecodeState& state)
{
    if (!state.png)
        return;
    if (setjmp(png_jmpbuf(state.png)) == 0)
        png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
}

}  // namespace

std::unique_ptr<TPngImage> DecodePng(std::span<const std::uint8_t> file)
{
    DecodeState state;
    state.file = file;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, Warning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    Outcome outcome = Outcome::Invalid;
    try {
        if (state.info)
            outcome = RunDecode(state);
    } catch (...) {
        // Allocating the picture can fail; libpng's structures go anyway.
        DestroyRead(state);
        throw;
    }
    DestroyRead(state);
    if (outcome == Outcome::TooLarge)
        throw PngTooLarge(state.width, state.height);
    if (outcome != Outcome::Decoded)
        throw EInvalidGraphic("PNG image is not valid");
    BytesToWords(*state.image);
    return std::move(state.image);
}

}  // namespace tamarell
