// Fitting a picture of any size onto a screen: the DS's 256 x 192 at its
// fixed size, or any screen (Screen.h).
#pragma once

#include "raster/BorderRaster.h"

#include <optional>

namespace tamarell {

enum class FitMode {
    None,     // the top-left 256 x 192 pixels at their own size
    Contain,  // the whole picture as large as fits, centred
    Cover,    // the screen filled, centred, the overflow cropped
    Stretch,  // the whole picture onto the whole screen
    Pixel,    // whole-number nearest-neighbour scaling, centred (pixel art)
};

// A rectangle of a picture's pixels: its top-left pixel and its size.
struct PictureArea {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PictureArea&, const PictureArea&) = default;
};

// A turn of the picture before it is fitted: mirrored left to right first
// (when `mirrored`), then turned clockwise by `quarterTurns` quarters (0 to
// 3). A crop is counted in the turned picture's pixels.
struct PictureTurn {
    int quarterTurns = 0;
    bool mirrored = false;
    bool IsNone() const { return quarterTurns == 0 && !mirrored; }
    // The turned picture's width and height, for a picture of width x height.
    int TurnedWidth(int width, int height) const { return quarterTurns % 2 ? height : width; }
    int TurnedHeight(int width, int height) const { return quarterTurns % 2 ? width : height; }
    friend bool operator==(const PictureTurn&, const PictureTurn&) = default;
};

// The part of a picture of width x height pixels that shows on `to` what
// `crop` shows on `from`, a screen of another shape: the same centre and
// height, as wide as `to`'s shape needs (rounded to whole pixels). Where it
// would pass an edge of the picture it is moved back inside; where the
// picture is too narrow (or the part too high for it), it is as wide as the
// picture allows and as high as the shape then takes, centred as before.
// For screens of one shape, and for a crop that does not lie inside the
// picture, the crop as it is.
PictureArea CropForScreen(const PictureArea& crop, const Screen& from, const Screen& to, int width, int height);

// Whether the area is at least one pixel each way and lies wholly inside a
// picture of width x height pixels.
bool AreaInside(const PictureArea& area, int width, int height);

// Where nothing of the picture shows and under its transparent parts: white
// for None, as the window's conversion fills a small picture; black else.
constexpr TColor DefaultBackground(FitMode mode) { return mode == FitMode::None ? RGB(255, 255, 255) : RGB(0, 0, 0); }

// The picture on the screen. `withAlpha` says whether bits 24-31 of the
// pixels are straight alpha (PNG pictures and icons) or to be ignored.
// Transparent parts are laid over `background`, and the screen outside the
// picture is `background`.
//
// None copies pixels as they are (an opaque picture's colours unchanged, so
// that truncating them gives the window's own raster). The other modes
// resample in linear light with premultiplied alpha: each axis that shrinks
// averages the source area under each screen pixel; one that grows uses the
// Catmull-Rom cubic, its overshoot clamped. Contain scales by the smaller of
// 256 / width and 192 / height, rounds the scaled size to whole pixels (at
// least one) and centres it, rounding the offset down; Cover scales by the
// larger and takes the centred part of the picture that fills the screen.
// Pixel repeats each pixel as a square of the largest whole number of screen
// pixels that lets the whole picture fit (at least one), centred, rounding
// the offset down; a picture larger than the screen shows its centre. Its
// opaque pixels keep their colours exactly, as None's do.
//
// With `crop`, which must lie inside the picture (AreaInside), the fit takes
// that part of the picture as the whole of it: the result is that of fitting
// a copy of the part, its edges repeated where a resampling filter reaches
// past them, and no copy is made.
ScreenPicture FitPicture(const TPixelGraphic& picture, bool withAlpha, FitMode mode, TColor background,
                         std::optional<PictureArea> crop = std::nullopt);

// FitPicture for a picture of any kind: bitmaps and JPEG pictures opaque,
// PNG pictures and icons with their alpha. A metafile is drawn (on white, by
// RenderMetafile) at the size it takes on the screen, so that it is not
// resampled: its own size for None, the contained size for Contain, the
// screen for Stretch, and for Cover the size that covers the screen (its
// own size, resampled, when that would pass kMaxPicturePixels); Pixel draws
// it at its own size and repeats its pixels. With `crop` (in the pixels of
// the picture's own size) a metafile is drawn at its own size and the part
// is fitted from that. Raises what RenderMetafile raises, and
// EInvalidOperation for a crop that does not lie inside the picture.
ScreenPicture FitGraphic(const TGraphic& graphic, FitMode mode, TColor background,
                         std::optional<PictureArea> crop = std::nullopt);

// FitGraphic of the picture turned by `turn` (`crop` in the turned picture's
// pixels): the result is that of fitting a turned copy of the picture. Only
// the part that is fitted is copied, turned; with no turn nothing is.
ScreenPicture FitTurnedGraphic(const TGraphic& graphic, PictureTurn turn, FitMode mode, TColor background,
                               std::optional<PictureArea> crop = std::nullopt);

// The part `area` of a picture turned by `turn` (counted in the turned
// picture's pixels) as the part of the picture as it is that holds the same
// pixels, for a picture of width x height.
PictureArea UnturnedArea(const PictureArea& area, PictureTurn turn, int width, int height);

// FitGraphic onto `screen`, by the same rules with its width and height in
// place of the DS's 256 and 192: on kDsScreen its pixels are FitGraphic's.
ScreenImage FitGraphicToScreen(const TGraphic& graphic, const Screen& screen, FitMode mode, TColor background,
                               std::optional<PictureArea> crop = std::nullopt);

// FitTurnedGraphic onto `screen`, as FitGraphicToScreen is FitGraphic onto it.
ScreenImage FitTurnedGraphicToScreen(const TGraphic& graphic, PictureTurn turn, const Screen& screen, FitMode mode,
                                     TColor background, std::optional<PictureArea> crop = std::nullopt);

}  // namespace tamarell
