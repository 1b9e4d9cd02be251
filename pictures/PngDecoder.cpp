#include "pictures/PngDecoder.h"

#include "files/Exception.h"
#include "pictures/PictureLibrary.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

namespace tamarell {
namespace {

// png_jmpbuf calls png_set_longjmp_fn.
#define TAMARELL_PNG_READ_FUNCTIONS(X) \
    X(png_create_read_struct) \
    X(png_create_info_struct) \
    X(png_destroy_read_struct) \
    X(png_set_longjmp_fn) \
    X(png_longjmp) \
    X(png_error) \
    X(png_get_io_ptr) \
    X(png_set_read_fn) \
    X(png_set_user_limits) \
    X(png_set_chunk_cache_max) \
    X(png_set_chunk_malloc_max) \
    X(png_set_crc_action) \
    X(png_read_info) \
    X(png_get_image_width) \
    X(png_get_image_height) \
    X(png_get_color_type) \
    X(png_get_bit_depth) \
    X(png_set_palette_to_rgb) \
    X(png_set_expand_gray_1_2_4_to_8) \
    X(png_get_valid) \
    X(png_set_tRNS_to_alpha) \
    X(png_set_scale_16) \
    X(png_set_gray_to_rgb) \
    X(png_set_add_alpha) \
    X(png_set_interlace_handling) \
    X(png_read_update_info) \
    X(png_get_rowbytes) \
    X(png_read_row)
TAMARELL_PNG_READ_FUNCTIONS(TAMARELL_LIBRARY_POINTER)

TAMARELL_LIBRARY_OPENER(OpenLibpng, kPngLibrary, "PNG pictures", TAMARELL_PNG_READ_FUNCTIONS)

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

// libpng's error handler must not return: it jumps back to the setjmp of the
// PngRead call that is running. Its default would also print to standard
// error.
[[noreturn]] void ErrorExit(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
    std::abort();  // not reached: png_longjmp does not return
}

void Warning(png_structp, png_const_charp) {}

// A PNG file in memory being read by libpng, to 8-bit R, G, B, A rows.
// Every call that can reach libpng sets its own jump target and has no
// automatic object with a destructor, as libpng may jump back from anywhere
// inside it; what outlives a jump is held here.
class PngRead {
public:
    explicit PngRead(std::span<const std::uint8_t> file) : file_(file)
    {
        OpenLibpng();
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, Warning);
        if (png_)
            info_ = png_create_info_struct(png_);
    }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;
    // libpng's structures are freed under a jump target of this frame (it
    // does not raise errors while tearing down; the target only guarantees
    // that no jump lands in a finished frame).
    ~PngRead()
    {
        if (!png_)
            return;
        if (setjmp(png_jmpbuf(png_)) == 0)
            png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }

    // Reads the header and sets the transforms to R, G, B, A bytes.
    Outcome Open()
    {
        if (!info_)
            return Outcome::Invalid;
        png_structp png = png_;
        png_infop info = info_;
        if (setjmp(png_jmpbuf(png)))
            return Outcome::Invalid;

        png_set_read_fn(png, this, ReadFromMemory);
        png_set_user_limits(png, kMaxSide, kMaxSide);
        png_set_chunk_cache_max(png, kMaxCachedChunks);
        png_set_chunk_malloc_max(png, kMaxChunkBytes);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Checksums would stop nearly every mutated input at the first
        // chunk; the fuzzer should reach the decoding behind them.
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
        png_read_info(png, info);

        width_ = png_get_image_width(png, info);
        height_ = png_get_image_height(png, info);
        if (std::uint64_t{width_} * height_ > kMaxPicturePixels || width_ > kMaxPictureSide ||
            height_ > kMaxPictureSide)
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
        passes_ = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != png_size_t{width_} * kRgbaBytes)
            return Outcome::Invalid;
        return Outcome::Decoded;
    }

    // Reads the next row of the current pass into `row`, width R, G, B, A
    // byte quadruples; a pass of an interlaced file sets only its own
    // pixels of the row.
    Outcome ReadRow(std::uint32_t* row)
    {
        if (setjmp(png_jmpbuf(png_)))
            return Outcome::Invalid;
        png_read_row(png_, reinterpret_cast<png_bytep>(row), nullptr);
        return Outcome::Decoded;
    }

    // As the header gives them.
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    // Seven for an interlaced file, else one.
    int Passes() const { return passes_; }

private:
    static void ReadFromMemory(png_structp png, png_bytep target, png_size_t length)
    {
        auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
        if (length > read->file_.size() - read->offset_)
            png_error(png, "file ends early");
        std::memcpy(target, read->file_.data() + read->offset_, length);
        read->offset_ += length;
    }

    std::span<const std::uint8_t> file_;
    std::size_t offset_ = 0;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::uint32_t width_ = 0, height_ = 0;
    int passes_ = 1;
};

// The rows hold bytes R, G, B, A in memory order; the words are
// 0xAABBGGRR whatever the host's byte order, which on a little-endian host
// is the same four bytes.
void BytesToWords(std::uint32_t* row, std::uint32_t width)
{
    if constexpr (std::endian::native == std::endian::little)
        return;
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t bytes[kRgbaBytes];
        std::memcpy(bytes, &row[x], kRgbaBytes);
        row[x] = RGB(bytes[0], bytes[1], bytes[2]) | std::uint32_t{bytes[3]} << 24;
    }
}

// Opens `read`, raising the refusal for a file it cannot read.
void OpenOrRefuse(PngRead& read)
{
    const Outcome outcome = read.Open();
    if (outcome == Outcome::TooLarge)
        throw PngTooLarge(read.Width(), read.Height());
    if (outcome != Outcome::Decoded)
        throw EInvalidGraphic("PNG image is not valid");
}

// The rows of a PNG file kept whole, decoded anew from the top.
class PngRowReader final : public TRowReader {
public:
    explicit PngRowReader(std::span<const std::uint8_t> file) : read_(file)
    {
        OpenOrRefuse(read_);
        row_.resize(read_.Width());
    }
    const std::uint32_t* Next() override
    {
        if (read_.ReadRow(row_.data()) != Outcome::Decoded)
            throw EInvalidGraphic("PNG image is not valid");
        BytesToWords(row_.data(), read_.Width());
        return row_.data();
    }

private:
    PngRead read_;
    std::vector<std::uint32_t> row_;
};

// What of a PNG file its rows need: the signature, the critical chunks
// (header, palette, image data, end) and the transparency chunk, whole and
// in order. Text, profiles (the picture is in sRGB when it is kept so),
// previews and private chunks, which may be most of a file, are left out,
// so that the picture kept takes no more than its compressed rows beside
// the file being read. A chunk running past the end is kept as far as it
// goes, for libpng to refuse as it would the whole file.
std::vector<std::uint8_t> PixelChunks(std::span<const std::uint8_t> file)
{
    constexpr std::size_t kSignatureBytes = 8;
    constexpr std::size_t kChunkFrameBytes = 12;  // length, type, CRC
    constexpr std::uint8_t kAncillaryBit = 0x20;  // in the type's first letter
    const auto typeIs = [&](std::size_t at, const char* type) { return std::memcmp(file.data() + at + 4, type, 4) == 0; };
    const auto walk = [&](auto keep) {
        for (std::size_t at = kSignatureBytes; at + 8 <= file.size();) {
            const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                                       std::size_t{file[at + 2]} << 8 | file[at + 3];
            const std::size_t end = std::min(file.size(), at + kChunkFrameBytes + std::min(length, file.size()));
            if (!(file[at + 4] & kAncillaryBit) || typeIs(at, "tRNS"))
                keep(at, end);
            at = end;
        }
    };
    std::size_t size = std::min(kSignatureBytes, file.size());
    walk([&](std::size_t from, std::size_t to) { size += to - from; });
    std::vector<std::uint8_t> kept;
    kept.reserve(size);
    kept.insert(kept.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(kSignatureBytes, file.size())));
    walk([&](std::size_t from, std::size_t to) {
        kept.insert(kept.end(), file.begin() + static_cast<std::ptrdiff_t>(from), file.begin() + static_cast<std::ptrdiff_t>(to));
    });
    return kept;
}

class TPngRows final : public TRowsGraphic {
public:
    TPngRows(std::vector<std::uint8_t> file, int width, int height)
        : TRowsGraphic(width, height), file_(std::move(file))
    {
    }
    TGraphicKind Kind() const override { return TGraphicKind::PngRows; }
    std::unique_ptr<TRowReader> Rows() const override { return std::make_unique<PngRowReader>(file_); }

private:
    std::vector<std::uint8_t> file_;
};

}  // namespace

std::unique_ptr<TPngImage> DecodePng(std::span<const std::uint8_t> file)
{
    PngRead read(file);
    OpenOrRefuse(read);
    // Each row is read straight into the picture's own words as bytes R, G,
    // B, A; interlaced passes fill the same rows in turn. Rows go one at a
    // time rather than through a table of every row's address, which for a
    // tall picture would cost twice its pixels. What follows the image data
    // (text, time, the end chunk) is not read: the pixels are complete, and
    // a file cut short after them still shows.
    auto image = std::make_unique<TPngImage>(static_cast<int>(read.Width()), static_cast<int>(read.Height()),
                                             TPixelStart::Unset);
    for (int pass = 0; pass < read.Passes(); ++pass) {
        for (int y = 0; y < image->Height(); ++y) {
            if (read.ReadRow(image->ScanLine(y)) != Outcome::Decoded)
                throw EInvalidGraphic("PNG image is not valid");
        }
    }
    for (int y = 0; y < image->Height(); ++y)
        BytesToWords(image->ScanLine(y), read.Width());
    return image;
}

std::unique_ptr<TRowsGraphic> LoadPngRows(std::span<const std::uint8_t> file)
{
    PngRead read(file);
    OpenOrRefuse(read);
    if (read.Passes() != 1)
        return nullptr;
    return std::make_unique<TPngRows>(PixelChunks(file), static_cast<int>(read.Width()),
                                      static_cast<int>(read.Height()));
}

}  // namespace tamarell
