// Pictures as the window and the build see them: a graphic of some kind
// (bitmap, JPEG, PNG, icon, metafile) and, for bitmaps, a canvas to read pixels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tamarell {

// A pixel colour as the canvas delivers it: red in bits 0-7, green in 8-15,
// blue in 16-23. Bits 24-31 are zero for a pixel of the picture.
using TColor = std::uint32_t;
// What the canvas answers for a position outside the picture.
inline constexpr TColor kInvalidColor = 0xFFFFFFFF;

constexpr TColor RGB(unsigned red, unsigned green, unsigned blue)
{
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}

// Decoders refuse larger pictures before allocating them: 2^26 pixels is
// 256 MiB of decoded colours, far beyond any border picture. Fuzzing builds
// use a smaller limit so that each input decodes quickly; the paths taken
// are the same.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 20;
#else
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 26;
#endif

// The limit in words, for a refusal that follows a picture's size: "at most
// 67 megapixels, for example 8192 × 8192".
inline std::string MostPixelsWords()
{
    std::uint64_t side = 1;
    while ((side + 1) * (side + 1) <= kMaxPicturePixels)
        ++side;
    const std::string sides = std::to_string(side) + " \u00d7 " + std::to_string(side);
    return "at most " + std::to_string(std::max<std::uint64_t>(kMaxPicturePixels / 1000000, 1)) +
           " megapixels, for example " + sides;
}

// How large a picture is going to be shown: fitted into a box of width x
// height pixels, scaled by the smaller of the two ratios (the whole picture
// inside the box) or, when `fillsBox`, by the larger (the box covered, or
// stretched to it). A decoder that can decode at a reduced size may use it.
// With `centredPart`, only the box's shape from the middle of the picture is
// shown (the box covered, the shape kept): a decoder may leave the rest out.
struct ShownSize {
    int width = 0;
    int height = 0;
    bool fillsBox = false;
    bool centredPart = false;
};

// Nor is any side longer than this accepted: a picture one pixel wide and
// millions high is within the pixel count, but it is no picture anyone
// means, and every step after decoding (row tables, resampling) would cost
// in proportion to its length. 65,535 is the longest side JPEG can store.
inline constexpr std::uint64_t kMaxPictureSide = 65535;

// Png is a decoded PNG picture (TPngImage); PngRows one kept as its file,
// decoded each time it is fitted (TRowsGraphic).
enum class TGraphicKind { Bitmap, Jpeg, Png, Icon, Metafile, PngRows };

class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual TGraphicKind Kind() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

// Where a picture's pixels are held. A new word is left as it is, not
// zeroed: a decoder writes every pixel anyway, and zeroing a large picture
// first costs about as much as decoding it. A block as large as a huge page
// is asked for in huge pages where the system gives them on request
// (Linux's transparent huge pages): a picture of 8192 x 8192 pixels is
// 65,536 page faults in 4 KiB pages, which took a quarter of its decoding
// time, and 128 in 2 MiB ones.
// Memory for `bytes` of pixels, released with std::free; raises
// std::bad_alloc when there is none.
void* AllocatePixelBlock(std::size_t bytes);

template <typename T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t count) { return static_cast<T*>(AllocatePixelBlock(count * sizeof(T))); }
    void deallocate(T* words, std::size_t) noexcept { std::free(words); }
    template <typename U>
    void construct(U* word) noexcept
    {
        ::new (static_cast<void*>(word)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* word, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(word)) U(std::forward<Arguments>(arguments)...);
    }
    friend bool operator==(const PixelAllocator&, const PixelAllocator&) { return true; }
};
using PixelWords = std::vector<std::uint32_t, PixelAllocator<std::uint32_t>>;

// Whether a new picture starts black and transparent, or is left to a
// decoder that writes every one of its pixels.
enum class TPixelStart { Zero, Unset };

// Pixels held row by row from the top, one TColor-layout word each
// (0xAABBGGRR: alpha is used by PNG pictures and icons only and is zero
// elsewhere). Bitmaps, JPEG and PNG pictures and icons all decode to one of
// these.
class TPixelGraphic : public TGraphic {
public:
    TPixelGraphic(int width, int height, TPixelStart start = TPixelStart::Zero);
    // Takes `pixels`, width x height of them, rows from the top.
    TPixelGraphic(int width, int height, PixelWords pixels);
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    std::uint32_t* ScanLine(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const std::uint32_t* ScanLine(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    std::span<const std::uint32_t> Pixels() const { return pixels_; }

private:
    int width_;
    int height_;
    PixelWords pixels_;
};

// The rows of a picture as its file is decoded, each read once, from the top.
class TRowReader {
public:
    virtual ~TRowReader() = default;
    // The next row's width pixels, as a TPixelGraphic of the same picture
    // holds them; valid until the next call. Raises EInvalidGraphic when
    // the file cannot give it.
    virtual const std::uint32_t* Next() = 0;
};

// A picture kept as its file, whose rows are decoded again each time it is
// drawn, straight into what is drawn: a picture too large to be worth
// holding whole for a fit that shrinks it (LoadPngRows). Its pixels are
// those the kind's decoder gives, straight alpha included.
class TRowsGraphic : public TGraphic {
public:
    TRowsGraphic(int width, int height) : width_(width), height_(height) {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    virtual std::unique_ptr<TRowReader> Rows() const = 0;

private:
    int width_;
    int height_;
};

class TBitmap final : public TPixelGraphic {
public:
    using TPixelGraphic::TPixelGraphic;
    TGraphicKind Kind() const override { return TGraphicKind::Bitmap; }
};

// A decoded JPEG picture. Its alpha bits are zero, as for a bitmap.
class TJPEGImage final : public TPixelGraphic {
public:
    using TPixelGraphic::TPixelGraphic;
    TGraphicKind Kind() const override { return TGraphicKind::Jpeg; }
};

// A decoded PNG picture. Alpha is straight (not premultiplied): 255 opaque,
// 0 transparent; a picture without transparency has 255 everywhere.
class TPngImage final : public TPixelGraphic {
public:
    using TPixelGraphic::TPixelGraphic;
    TGraphicKind Kind() const override { return TGraphicKind::Png; }
};

// Every row of a picture kept as its file, decoded into one held whole.
std::unique_ptr<TPngImage> DecodeAllRows(const TRowsGraphic& graphic);

// The one image of an icon file that is shown. Alpha is straight (not
// premultiplied): 255 opaque, 0 transparent. When that image is stored as PNG,
// Png() holds its bytes (signature and size checked) for the window to draw,
// and the pixels are its decoding; they stay transparent when the PNG data
// does not decode, which the window shows as nothing.
class TIcon final : public TPixelGraphic {
public:
    using TPixelGraphic::TPixelGraphic;
    TGraphicKind Kind() const override { return TGraphicKind::Icon; }
    std::span<const std::uint8_t> Png() const { return png_; }
    void SetPng(std::vector<std::uint8_t> png) { png_ = std::move(png); }

private:
    std::vector<std::uint8_t> png_;
};

// A position in a metafile picture, in pixels from its top-left corner.
struct TMetafilePoint {
    float x;
    float y;
};

// One drawing of a metafile, already mapped to the picture's pixels. Curves
// and ellipses arrive as polygons. A closed shape is filled with the brush
// and then outlined with the pen; an open one is only stroked.
struct TMetafileShape {
    std::vector<TMetafilePoint> points;
    // Consecutive runs of `points` that form separate figures.
    std::vector<std::uint32_t> figureSizes;
    bool closed = false;
    bool winding = false;  // fill rule: nonzero winding, else alternate
    bool hasPen = true;
    TColor penColor = 0;
    float penWidth = 1;  // pixels
    bool hasBrush = false;
    TColor brushColor = 0;
};

// An enhanced (.emf) or old (.wmf) metafile as a list of shapes. Text,
// bitmaps and clipping in the file are not drawn.
class TMetafile final : public TGraphic {
public:
    TMetafile(int width, int height, bool enhanced, std::vector<TMetafileShape> shapes)
        : width_(width), height_(height), enhanced_(enhanced), shapes_(std::move(shapes))
    {
    }
    TGraphicKind Kind() const override { return TGraphicKind::Metafile; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Enhanced() const { return enhanced_; }
    const std::vector<TMetafileShape>& Shapes() const { return shapes_; }

private:
    int width_;
    int height_;
    bool enhanced_;
    std::vector<TMetafileShape> shapes_;
};

// Read access to a bitmap's pixels.
class TCanvas {
public:
    explicit TCanvas(const TBitmap* bitmap) : bitmap_(bitmap) {}
    int Width() const { return bitmap_ ? bitmap_->Width() : 0; }
    int Height() const { return bitmap_ ? bitmap_->Height() : 0; }
    // The colour at (x, y), or kInvalidColor outside the picture.
    TColor Pixels(int x, int y) const;
    // Row y, Width() colours; y must lie inside the picture.
    const TColor* ScanLine(int y) const { return bitmap_->ScanLine(y); }

private:
    const TBitmap* bitmap_;
};

}  // namespace tamarell
