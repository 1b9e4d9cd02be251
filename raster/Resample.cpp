#include "raster/Resample.h"

#include "files/Exception.h"
#include "pictures/metafile/Rasterizer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace tamarell {
namespace {

constexpr float kMaxByte = 255.0f;
// The cubic reaches two source pixels either side of its centre.
constexpr int kCubicTaps = 4;

double SrgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// A linear value rounds to the byte whose sRGB interval holds it. The
// coarse table gives the byte for the start of each of its bins; no bin
// holds more than a few thresholds, so a short walk finds the byte.
constexpr int kCoarseBins = 4096;

struct LinearTables {
    std::array<float, 256> toLinear;
    // thresholds[k]: the linear value halfway, in the sRGB encoding, between
    // bytes k and k + 1; the last is above every linear value.
    std::array<float, 256> thresholds;
    std::array<std::uint8_t, kCoarseBins + 1> coarse;
};

LinearTables MakeTables()
{
    LinearTables t{};
    for (int i = 0; i < 256; ++i)
        t.toLinear[static_cast<std::size_t>(i)] = static_cast<float>(SrgbToLinear(i / 255.0));
    for (int i = 0; i < 255; ++i)
        t.thresholds[static_cast<std::size_t>(i)] = static_cast<float>(SrgbToLinear((i + 0.5) / 255.0));
    t.thresholds[255] = 2.0f;
    std::size_t byte = 0;
    for (int bin = 0; bin <= kCoarseBins; ++bin) {
        while (t.thresholds[byte] <= static_cast<float>(bin) / kCoarseBins)
            ++byte;
        t.coarse[static_cast<std::size_t>(bin)] = static_cast<std::uint8_t>(byte);
    }
    return t;
}

const LinearTables kTables = MakeTables();

// `linear` lies in [0, 1].
unsigned LinearToByte(float linear)
{
    std::size_t byte = kTables.coarse[static_cast<std::size_t>(linear * kCoarseBins)];
    while (kTables.thresholds[byte] <= linear)
        ++byte;
    return static_cast<unsigned>(byte);
}

float Channel(TColor colour, int shift) { return kTables.toLinear[(colour >> shift) & 0xFF]; }

// A colour in linear light, premultiplied by its alpha.
struct Linear {
    float r, g, b, a;
};

// Called for every source pixel a tap reads, so it is kept inline.
[[gnu::always_inline]] inline Linear ToLinear(std::uint32_t pixel, bool withAlpha)
{
    const float alpha = withAlpha ? static_cast<float>(pixel >> 24) / kMaxByte : 1.0f;
    return {Channel(pixel, 0) * alpha, Channel(pixel, 8) * alpha, Channel(pixel, 16) * alpha, alpha};
}

// Lays a premultiplied colour over the opaque background.
TColor Composite(Linear colour, Linear background)
{
    const float a = std::clamp(colour.a, 0.0f, 1.0f);
    const float cover = 1.0f - a;
    auto channel = [&](float c, float ground) {
        return LinearToByte(std::clamp(std::clamp(c, 0.0f, a) + cover * ground, 0.0f, 1.0f));
    };
    return RGB(channel(colour.r, background.r), channel(colour.g, background.g), channel(colour.b, background.b));
}

// Catmull-Rom: interpolates (1 at its centre, 0 at the other whole
// positions), so an enlarged picture keeps its own colours at its pixels.
float Cubic(float x)
{
    x = std::fabs(x);
    if (x < 1)
        return (1.5f * x - 2.5f) * x * x + 1;
    if (x < 2)
        return ((-0.5f * x + 2.5f) * x - 4) * x + 2;
    return 0;
}

// The source pixels each target pixel of one axis takes, with their weights
// (summing to one): target i reads `count[i]` pixels from `first[i]`. Both
// ends of the ranges only move forward as i grows. Four weights a target are
// kept, so that an axis costs memory in proportion to the screen's side,
// never to the picture's: when shrinking (area averaging), those of the
// first source pixel, of every pixel between, which the target pixel covers
// whole, and of the last; when enlarging, the cubic's (at most four pixels).
struct AxisTaps {
    std::vector<int> first, count;
    std::vector<std::array<float, kCubicTaps>> weights;
    bool area = false;

    [[gnu::always_inline]] float Weight(int i, int k) const
    {
        const std::array<float, kCubicTaps>& w = weights[static_cast<std::size_t>(i)];
        if (area)
            return k == 0 ? w[0] : k == count[static_cast<std::size_t>(i)] - 1 ? w[2] : w[1];
        return w[static_cast<std::size_t>(k)];
    }
};

// Maps target pixels [0, targetSize) onto the source interval
// [start, start + length) of a row or column of `sourceSize` pixels.
AxisTaps MakeAxis(double start, double length, int sourceSize, int targetSize)
{
    AxisTaps taps;
    const double scale = length / targetSize;
    taps.area = scale >= 1;
    for (int i = 0; i < targetSize; ++i) {
        if (taps.area) {
            // Area averaging: each source pixel weighs as much of it as the
            // target pixel covers.
            const double from = start + i * scale, to = from + scale;
            const int first = std::clamp(static_cast<int>(std::floor(from)), 0, sourceSize - 1);
            const int last = std::clamp(static_cast<int>(std::ceil(to)) - 1, first, sourceSize - 1);
            auto covered = [&](int j) {
                const double part = std::min(to, j + 1.0) - std::max(from, static_cast<double>(j));
                return static_cast<float>(std::max(part, 0.0) / scale);
            };
            taps.first.push_back(first);
            taps.count.push_back(last - first + 1);
            taps.weights.push_back({covered(first), static_cast<float>(1 / scale), covered(last), 0.0f});
            continue;
        }
        // The source position of the target pixel's centre; taps past an
        // edge repeat the edge pixel.
        const double centre = start + (i + 0.5) * scale - 0.5;
        const auto base = static_cast<int>(std::floor(centre));
        const auto t = static_cast<float>(centre - base);
        const int first = std::clamp(base - 1, 0, sourceSize - 1);
        const int last = std::clamp(base + kCubicTaps - 2, 0, sourceSize - 1);
        std::array<float, kCubicTaps> w{};
        for (int k = 0; k < kCubicTaps; ++k) {
            const int j = std::clamp(base - 1 + k, 0, sourceSize - 1);
            w[static_cast<std::size_t>(j - first)] += Cubic(t - static_cast<float>(k - 1));
        }
        taps.first.push_back(first);
        taps.count.push_back(last - first + 1);
        taps.weights.push_back(w);
    }
    return taps;
}

// The part of a picture that is fitted: the whole picture, or a crop of it.
// Every fit asks for its rows from the top, a row again or a later one each
// time: rows of a picture held whole are read in place, and those of one
// kept as its file are decoded as they are reached.
class Pixels {
public:
    Pixels(const TPixelGraphic& picture, const PictureArea& area) : picture_(&picture), area_(area) {}
    Pixels(TRowReader& rows, const PictureArea& area) : rows_(&rows), area_(area) {}
    int Width() const { return area_.width; }
    int Height() const { return area_.height; }
    const std::uint32_t* ScanLine(int y) const
    {
        if (picture_)
            return picture_->ScanLine(area_.y + y) + area_.x;
        while (read_ <= area_.y + y) {
            row_ = rows_->Next();
            ++read_;
        }
        return row_ + area_.x;
    }

private:
    const TPixelGraphic* picture_ = nullptr;
    TRowReader* rows_ = nullptr;
    PictureArea area_;
    mutable const std::uint32_t* row_ = nullptr;
    mutable int read_ = 0;  // rows of the picture decoded so far
};

// Resamples the source interval onto a target rectangle of the screen.
struct Placement {
    double sourceX, sourceY, sourceWidth, sourceHeight;
    int targetX, targetY, targetWidth, targetHeight;
};

// The screen's colours being filled, screen.Pixels() of them row by row.
struct Canvas {
    Canvas(const Screen& screen, TColor* pixels) : on(&screen), data(pixels), width(screen.width), height(screen.height) {}
    std::size_t Stride() const { return static_cast<std::size_t>(width); }
    const Screen* on;
    TColor* data;
    int width, height;
};

[[gnu::always_inline]] inline void AddScaled(Linear& sum, float w, const Linear& p)
{
    sum.r += w * p.r;
    sum.g += w * p.g;
    sum.b += w * p.b;
    sum.a += w * p.a;
}

// Each source row the vertical taps reach is read once, in order, and
// handed to `take` with the target rows that use it and their weights.
template <typename Take>
void ForEachSourceRow(const Pixels& picture, const AxisTaps& down, int targetHeight, Take take)
{
    const int firstRow = down.first.front();
    const int lastRow = down.first.back() + down.count.back() - 1;
    int lowestTarget = 0;
    for (int y = firstRow; y <= lastRow; ++y) {
        while (down.first[lowestTarget] + down.count[lowestTarget] <= y)
            ++lowestTarget;
        int pastTarget = lowestTarget;
        while (pastTarget < targetHeight && down.first[pastTarget] <= y)
            ++pastTarget;
        take(picture.ScanLine(y), y, lowestTarget, pastTarget);
    }
}

// Resamples in the order that keeps the work in proportion to the picture's
// pixels plus the screen's: across first when the picture is wider than its
// place (each row shrinks before it is added down), down first when it is
// narrower (rows are added down at their own width, then widened once per
// screen row). Widening every source row first would cost a screen row per
// source row: minutes for a picture of one column and millions of rows.
void Resample(const Pixels& picture, bool withAlpha, const Placement& place, Linear background,
              const Canvas& screen)
{
    const AxisTaps across = MakeAxis(place.sourceX, place.sourceWidth, picture.Width(), place.targetWidth);
    const AxisTaps down = MakeAxis(place.sourceY, place.sourceHeight, picture.Height(), place.targetHeight);
    const auto width = static_cast<std::size_t>(place.targetWidth);
    const auto height = static_cast<std::size_t>(place.targetHeight);
    const int firstColumn = across.first.front();
    const auto columns = static_cast<std::size_t>(across.first.back() + across.count.back() - firstColumn);
    auto downWeight = [&](int j, int y) { return down.Weight(j, y - down.first[j]); };

    // sums[j * width + i]: the premultiplied colour of screen pixel (i, j).
    std::vector<Linear> sums(width * height, Linear{0, 0, 0, 0});
    if (columns > width) {
        std::vector<Linear> row(width);
        ForEachSourceRow(picture, down, place.targetHeight, [&](const std::uint32_t* line, int y, int from, int to) {
            for (std::size_t i = 0; i < width; ++i) {
                Linear sum{0, 0, 0, 0};
                const int taken = across.count[i];
                for (int k = 0; k < taken; ++k)
                    AddScaled(sum, across.Weight(static_cast<int>(i), k), ToLinear(line[across.first[i] + k], withAlpha));
                row[i] = sum;
            }
            for (int j = from; j < to; ++j) {
                const float w = downWeight(j, y);
                Linear* target = sums.data() + static_cast<std::size_t>(j) * width;
                for (std::size_t i = 0; i < width; ++i)
                    AddScaled(target[i], w, row[i]);
            }
        });
    } else {
        // tall[j * columns + c]: column firstColumn + c resampled down to row j.
        std::vector<Linear> tall(columns * height, Linear{0, 0, 0, 0});
        ForEachSourceRow(picture, down, place.targetHeight, [&](const std::uint32_t* line, int y, int from, int to) {
            for (int j = from; j < to; ++j) {
                const float w = downWeight(j, y);
                Linear* target = tall.data() + static_cast<std::size_t>(j) * columns;
                for (std::size_t c = 0; c < columns; ++c)
                    AddScaled(target[c], w, ToLinear(line[static_cast<std::size_t>(firstColumn) + c], withAlpha));
            }
        });
        for (std::size_t j = 0; j < height; ++j) {
            for (std::size_t i = 0; i < width; ++i) {
                Linear sum{0, 0, 0, 0};
                const Linear* source = tall.data() + j * columns + static_cast<std::size_t>(across.first[i] - firstColumn);
                for (int k = 0; k < across.count[i]; ++k)
                    AddScaled(sum, across.Weight(static_cast<int>(i), k), source[k]);
                sums[j * width + i] = sum;
            }
        }
    }
    for (std::size_t j = 0; j < height; ++j) {
        TColor* target = screen.data + (static_cast<std::size_t>(place.targetY) + j) * screen.Stride() + place.targetX;
        for (std::size_t i = 0; i < width; ++i)
            target[i] = Composite(sums[j * width + i], background);
    }
}

// The picture with each pixel repeated as a `scale` x `scale` square, its
// top-left at (left, top) on the screen, which may be off the screen: the
// part that falls on it is drawn. Opaque pixels are copied as they are.
void PlaceScaled(const Pixels& picture, bool withAlpha, int scale, int left, int top, Linear background,
                 const Canvas& screen)
{
    const auto onScreen = [scale](int offset, int size, int screenSize) {
        const int from = std::max(offset, 0);
        const int to = static_cast<int>(std::min<long long>(static_cast<long long>(offset) + static_cast<long long>(size) * scale,
                                                            screenSize));
        return std::pair{from, to};
    };
    const auto [fromX, toX] = onScreen(left, picture.Width(), screen.width);
    const auto [fromY, toY] = onScreen(top, picture.Height(), screen.height);
    for (int y = fromY; y < toY; ++y) {
        const std::uint32_t* line = picture.ScanLine((y - top) / scale);
        TColor* target = screen.data + static_cast<std::size_t>(y) * screen.Stride();
        for (int x = fromX; x < toX; ++x) {
            const std::uint32_t pixel = line[(x - left) / scale];
            const std::uint32_t alpha = pixel >> 24;
            if (!withAlpha || alpha == 0xFF)
                target[x] = pixel & 0xFFFFFF;
            else
                target[x] = Composite(ToLinear(pixel, true), background);
        }
    }
}

// The largest whole-number scale at which the whole picture fits, at least 1.
int PixelScale(int width, int height, const Screen& on)
{
    return std::max(std::min(on.width / width, on.height / height), 1);
}

// Half of `n`, rounded down (towards minus infinity).
int HalfDown(long long n) { return static_cast<int>(n >= 0 ? n / 2 : -((1 - n) / 2)); }

struct Size {
    int width, height;
};

// The whole picture as large as fits on the screen, in whole pixels.
Size ContainedSize(int width, int height, const Screen& on)
{
    const double scale = std::min(static_cast<double>(on.width) / width, static_cast<double>(on.height) / height);
    return {std::clamp(static_cast<int>(std::lround(width * scale)), 1, on.width),
            std::clamp(static_cast<int>(std::lround(height * scale)), 1, on.height)};
}

// The size to draw a metafile at for `mode`: the size it takes on screen.
Size DrawingSize(const TMetafile& metafile, FitMode mode, const Screen& on)
{
    const int width = metafile.Width(), height = metafile.Height();
    switch (mode) {
    case FitMode::None:
    case FitMode::Pixel:
        break;
    case FitMode::Contain:
        return ContainedSize(width, height, on);
    case FitMode::Stretch:
        return {on.width, on.height};
    case FitMode::Cover: {
        const double scale = std::max(static_cast<double>(on.width) / width, static_cast<double>(on.height) / height);
        const double w = std::ceil(width * scale), h = std::ceil(height * scale);
        if (w * h <= static_cast<double>(kMaxPicturePixels))
            return {static_cast<int>(w), static_cast<int>(h)};
        break;
    }
    }
    return {width, height};
}

}  // namespace

bool AreaInside(const PictureArea& area, int width, int height)
{
    return area.x >= 0 && area.y >= 0 && area.width > 0 && area.height > 0 &&
           static_cast<long long>(area.x) + area.width <= width && static_cast<long long>(area.y) + area.height <= height;
}

PictureArea CropForScreen(const PictureArea& crop, const Screen& from, const Screen& to, int width, int height)
{
    const long long shapeFrom = static_cast<long long>(from.width) * to.height;
    const long long shapeTo = static_cast<long long>(to.width) * from.height;
    if (shapeFrom == shapeTo || !AreaInside(crop, width, height))
        return crop;
    const double aspect = static_cast<double>(to.width) / to.height;
    const double centreX = crop.x + crop.width / 2.0, centreY = crop.y + crop.height / 2.0;
    double h = crop.height;
    double w = h * aspect;
    if (w > width) {
        w = width;
        h = std::min<double>(height, w / aspect);
    }
    const int partWidth = std::clamp(static_cast<int>(std::lround(w)), 1, width);
    const int partHeight = std::clamp(static_cast<int>(std::lround(h)), 1, height);
    const int x = std::clamp(static_cast<int>(std::lround(centreX - partWidth / 2.0)), 0, width - partWidth);
    const int y = std::clamp(static_cast<int>(std::lround(centreY - partHeight / 2.0)), 0, height - partHeight);
    return {x, y, partWidth, partHeight};
}

namespace {

// The area of a picture of width x height pixels that is fitted.
PictureArea FittedArea(int width, int height, const std::optional<PictureArea>& crop)
{
    if (crop && !AreaInside(*crop, width, height))
        throw EInvalidOperation("The crop does not lie inside the picture");
    return crop.value_or(PictureArea{0, 0, width, height});
}

void FitPixels(const Pixels& picture, bool withAlpha, FitMode mode, TColor background, const Canvas& screen)
{
    background &= 0xFFFFFF;
    std::fill(screen.data, screen.data + screen.on->Pixels(), background);
    const int width = picture.Width(), height = picture.Height();
    if (width <= 0 || height <= 0)
        return;
    const Linear ground = ToLinear(background, false);
    const int screenWidth = screen.width, screenHeight = screen.height;
    const double across = static_cast<double>(screenWidth) / width;
    const double down = static_cast<double>(screenHeight) / height;

    switch (mode) {
    case FitMode::None:
        PlaceScaled(picture, withAlpha, 1, 0, 0, ground, screen);
        break;
    case FitMode::Pixel: {
        const int scale = PixelScale(width, height, *screen.on);
        PlaceScaled(picture, withAlpha, scale, HalfDown(screenWidth - static_cast<long long>(width) * scale),
                    HalfDown(screenHeight - static_cast<long long>(height) * scale), ground, screen);
        break;
    }
    case FitMode::Contain: {
        const auto [w, h] = ContainedSize(width, height, *screen.on);
        Resample(picture, withAlpha, {0, 0, double(width), double(height), (screenWidth - w) / 2,
                                      (screenHeight - h) / 2, w, h},
                 ground, screen);
        break;
    }
    case FitMode::Cover: {
        const double scale = std::max(across, down);
        const double w = screenWidth / scale, h = screenHeight / scale;
        Resample(picture, withAlpha, {(width - w) / 2, (height - h) / 2, w, h, 0, 0, screenWidth, screenHeight},
                 ground, screen);
        break;
    }
    case FitMode::Stretch:
        Resample(picture, withAlpha, {0, 0, double(width), double(height), 0, 0, screenWidth, screenHeight},
                 ground, screen);
        break;
    }
}

void FitPictureOn(const TPixelGraphic& whole, bool withAlpha, FitMode mode, TColor background,
                  const std::optional<PictureArea>& crop, const Canvas& screen)
{
    FitPixels(Pixels(whole, FittedArea(whole.Width(), whole.Height(), crop)), withAlpha, mode, background, screen);
}

void FitGraphicOn(const TGraphic& graphic, FitMode mode, TColor background, const std::optional<PictureArea>& crop,
                  const Canvas& screen)
{
    switch (graphic.Kind()) {
    case TGraphicKind::PngRows: {
        const PictureArea area = FittedArea(graphic.Width(), graphic.Height(), crop);
        const std::unique_ptr<TRowReader> rows = static_cast<const TRowsGraphic&>(graphic).Rows();
        FitPixels(Pixels(*rows, area), true, mode, background, screen);
        return;
    }
    case TGraphicKind::Bitmap:
    case TGraphicKind::Jpeg:
        FitPictureOn(static_cast<const TPixelGraphic&>(graphic), false, mode, background, crop, screen);
        return;
    case TGraphicKind::Png:
    case TGraphicKind::Icon:
        FitPictureOn(static_cast<const TPixelGraphic&>(graphic), true, mode, background, crop, screen);
        return;
    case TGraphicKind::Metafile: {
        const auto& metafile = static_cast<const TMetafile&>(graphic);
        // A crop is a part of the picture at its own size: drawn at that
        // size, its pixels are the crop's.
        const Size size = crop ? Size{metafile.Width(), metafile.Height()} : DrawingSize(metafile, mode, *screen.on);
        FitPictureOn(RenderMetafile(metafile, size.width, size.height), false, mode, background, crop, screen);
        return;
    }
    }
    throw EInvalidOperation("Unknown kind of picture");
}

}  // namespace

ScreenPicture FitPicture(const TPixelGraphic& whole, bool withAlpha, FitMode mode, TColor background,
                         std::optional<PictureArea> crop)
{
    ScreenPicture screen;
    FitPictureOn(whole, withAlpha, mode, background, crop, Canvas(kDsScreen, screen.data()));
    return screen;
}

ScreenPicture FitGraphic(const TGraphic& graphic, FitMode mode, TColor background, std::optional<PictureArea> crop)
{
    ScreenPicture screen;
    FitGraphicOn(graphic, mode, background, crop, Canvas(kDsScreen, screen.data()));
    return screen;
}

ScreenImage FitGraphicToScreen(const TGraphic& graphic, const Screen& screen, FitMode mode, TColor background,
                               std::optional<PictureArea> crop)
{
    ScreenImage image{&screen, std::vector<TColor>(screen.Pixels())};
    FitGraphicOn(graphic, mode, background, crop, Canvas(screen, image.pixels.data()));
    return image;
}

PictureArea UnturnedArea(const PictureArea& area, PictureTurn turn, int width, int height)
{
    // Undo the quarter turns, one at a time, each anticlockwise; then the mirror.
    PictureArea part = area;
    int w = turn.TurnedWidth(width, height), h = turn.TurnedHeight(width, height);
    for (int turns = turn.quarterTurns & 3; turns > 0; --turns) {
        // The turned pixel (u, v) of a picture turned a quarter clockwise
        // came from (v, h' - 1 - u), where h' is the height before the turn
        // (this picture's width).
        part = PictureArea{part.y, w - part.x - part.width, part.height, part.width};
        std::swap(w, h);
    }
    if (turn.mirrored)
        part.x = w - part.x - part.width;
    return part;
}

namespace {

// The part `area` (in the turned picture's pixels) of `rows`, a picture of
// width x height read from the top, as a picture of its own, turned: each
// source row that holds part of it is read once.
template <typename Rows>
TBitmap TurnedPart(Rows& rows, int width, int height, PictureTurn turn, const PictureArea& area)
{
    const PictureArea source = UnturnedArea(area, turn, width, height);
    TBitmap part(area.width, area.height, TPixelStart::Unset);
    const int turns = turn.quarterTurns & 3;
    for (int y = source.y; y < source.y + source.height; ++y) {
        const std::uint32_t* row = rows.ScanLine(y);
        for (int x = source.x; x < source.x + source.width; ++x) {
            const int mx = turn.mirrored ? width - 1 - x : x;
            int u = mx, v = y;
            switch (turns) {
            case 1: u = height - 1 - y; v = mx; break;
            case 2: u = width - 1 - mx; v = height - 1 - y; break;
            case 3: u = y; v = width - 1 - mx; break;
            default: break;
            }
            part.ScanLine(v - area.y)[u - area.x] = row[x];
        }
    }
    return part;
}

// Rows of a picture kept as its file, read from the top as ScanLine asks.
class RowsInOrder {
public:
    explicit RowsInOrder(TRowReader& rows) : rows_(rows) {}
    const std::uint32_t* ScanLine(int y)
    {
        while (read_ <= y) {
            row_ = rows_.Next();
            ++read_;
        }
        return row_;
    }

private:
    TRowReader& rows_;
    const std::uint32_t* row_ = nullptr;
    int read_ = 0;
};

}  // namespace

namespace {

void FitTurnedGraphicOn(const TGraphic& graphic, PictureTurn turn, FitMode mode, TColor background,
                        const std::optional<PictureArea>& crop, const Canvas& screen)
{
    turn.quarterTurns &= 3;
    if (turn.IsNone()) {
        FitGraphicOn(graphic, mode, background, crop, screen);
        return;
    }
    const int width = graphic.Width(), height = graphic.Height();
    const PictureArea area =
        FittedArea(turn.TurnedWidth(width, height), turn.TurnedHeight(width, height), crop);
    switch (graphic.Kind()) {
    case TGraphicKind::PngRows: {
        const std::unique_ptr<TRowReader> reader = static_cast<const TRowsGraphic&>(graphic).Rows();
        RowsInOrder rows(*reader);
        FitPictureOn(TurnedPart(rows, width, height, turn, area), true, mode, background, std::nullopt, screen);
        return;
    }
    case TGraphicKind::Bitmap:
    case TGraphicKind::Jpeg:
        FitPictureOn(TurnedPart(static_cast<const TPixelGraphic&>(graphic), width, height, turn, area), false, mode,
                     background, std::nullopt, screen);
        return;
    case TGraphicKind::Png:
    case TGraphicKind::Icon:
        FitPictureOn(TurnedPart(static_cast<const TPixelGraphic&>(graphic), width, height, turn, area), true, mode,
                     background, std::nullopt, screen);
        return;
    case TGraphicKind::Metafile: {
        // Drawn at its own size, as a crop of it is, then turned.
        const TBitmap drawn = RenderMetafile(static_cast<const TMetafile&>(graphic), width, height);
        FitPictureOn(TurnedPart(drawn, width, height, turn, area), false, mode, background, std::nullopt, screen);
        return;
    }
    }
    throw EInvalidOperation("Unknown kind of picture");
}

}  // namespace

ScreenPicture FitTurnedGraphic(const TGraphic& graphic, PictureTurn turn, FitMode mode, TColor background,
                               std::optional<PictureArea> crop)
{
    ScreenPicture screen;
    FitTurnedGraphicOn(graphic, turn, mode, background, crop, Canvas(kDsScreen, screen.data()));
    return screen;
}

ScreenImage FitTurnedGraphicToScreen(const TGraphic& graphic, PictureTurn turn, const Screen& screen, FitMode mode,
                                     TColor background, std::optional<PictureArea> crop)
{
    ScreenImage image{&screen, std::vector<TColor>(screen.Pixels())};
    FitTurnedGraphicOn(graphic, turn, mode, background, crop, Canvas(screen, image.pixels.data()));
    return image;
}

}  // namespace tamarell
