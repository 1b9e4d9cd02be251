// The web edition's calls, made by the page (web/page.js) on one session:
// a picture, the frames made from it for the chosen fit and dither, and the
// last result. Each call returns 0 when it worked and 1 when it failed;
// tamarell_message() then holds the error's text exactly as tamarell-cli
// prints it. Pointers handed back stay valid until the next call that
// changes what they point to.
#include "builder/BorderCartridge.h"
#include "platform/Exception.h"
#include "platform/FileRoutines.h"
#include "platform/Picture.h"
#include "platform/SampleFrame.h"
#include "platform/web/BrowserCodecs.h"
#include "raster/Dither.h"
#include "raster/Preview.h"
#include "raster/Resample.h"
#include "targets/LoaderTargets.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <vector>

extern const unsigned char kWebTemplate[];
extern const std::size_t kWebTemplate_size;
extern const unsigned char kWebLoader[];
extern const std::size_t kWebLoader_size;
extern const unsigned char kWebLcdGames[];
extern const std::size_t kWebLcdGames_size;

namespace {

using namespace tamarell;

constexpr std::string_view kCartridgeTarget = "cartridge";
constexpr std::size_t kRgbaBytes = 4;

// A picture made ready for the console: the frames Create builds from, the
// dither that made them, and the preview of what the DS shows.
struct Rendered {
    DitherMode dither = DitherMode::None;
    std::vector<BorderRaster> frames;
    std::vector<std::uint8_t> preview;  // RGBA, 256 x 192
};

struct Session {
    TPicture picture;
    Rendered rendered;
    Bytes result;
    std::string resultName;
    std::string report;
    std::string message;
};

Session& session()
{
    static Session current;
    return current;
}

// Runs `work`; a failure leaves the session as it was, but for its message.
template <typename Work>
int Guarded(Work work)
{
    try {
        work();
        return 0;
    } catch (const std::bad_alloc&) {
        session().message = ErrorLine("Out of memory");
    } catch (const std::exception& error) {
        session().message = ErrorLine(error.what());
    }
    return 1;
}

std::span<const std::uint8_t> Span(const std::uint8_t* bytes, std::size_t size) { return {bytes, bytes ? size : 0}; }

Rendered Render(const TPicture& picture, const char* fitWord, const char* ditherWord, int frameCount)
{
    const FitMode fit = ParseFitMode(fitWord).value_or(FitMode::None);
    Rendered rendered;
    rendered.dither = ParseDitherMode(ditherWord).value_or(DitherMode::None);
    const ScreenPicture screen = FitGraphic(*picture.Graphic(), fit, DefaultBackground(fit));
    if (frameCount == 2) {
        const TwoFrames two = DitherTwoFrames(screen);
        rendered.frames = {two.first, two.second};
    } else {
        rendered.frames = {DitherBorder(screen, rendered.dither)};
    }
    const RgbPicture shown = MakeBorderPreview(rendered.frames, 1);
    rendered.preview.reserve(shown.rgb.size() / 3 * kRgbaBytes);
    for (std::size_t i = 0; i < shown.rgb.size(); i += 3)
        rendered.preview.insert(rendered.preview.end(), {shown.rgb[i], shown.rgb[i + 1], shown.rgb[i + 2], 0xFF});
    return rendered;
}

}  // namespace

extern "C" {

// Starts with the sample frame, as the window does.
EMSCRIPTEN_KEEPALIVE int tamarell_start()
{
    return Guarded([] { session().picture.LoadFromBytes("bmp", SampleFrameBmp()); });
}

// What the browser made of a JPEG or PNG file: its pixels (RGBA, rows from
// the top), its size alone when it is too large to hand over, or neither
// (width 0) when it did not decode.
EMSCRIPTEN_KEEPALIVE int tamarell_hand_over(const std::uint8_t* file, std::size_t size, int width, int height,
                                            const std::uint8_t* rgba)
{
    return Guarded([&] {
        std::optional<BrowserDecodedPicture> picture;
        if (width > 0 && height > 0) {
            picture.emplace();
            picture->width = width;
            picture->height = height;
            // The page hands over no more pixels than the core accepts.
            const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
            if (rgba && pixels <= kMaxPicturePixels)
                picture->rgba.assign(rgba, rgba + static_cast<std::size_t>(pixels) * kRgbaBytes);
        }
        HandOverDecodedPicture(Span(file, size), std::move(picture));
    });
}

// Whether a file of `size` bytes may be read (0) or is refused for its size
// (1), before the page reads it: as a picture, or as a border to check.
EMSCRIPTEN_KEEPALIVE int tamarell_check_picture_size(const char* name, double size)
{
    return Guarded([&] { CheckWholeFileSize(name, static_cast<std::uint64_t>(size), kMaxPictureFileBytes); });
}

EMSCRIPTEN_KEEPALIVE int tamarell_check_border_size(const char* name, double size)
{
    return Guarded([&] { CheckWholeFileSize(name, static_cast<std::uint64_t>(size), kMaxBorderFileBytes); });
}

// Pictures of more pixels are refused; the page hands over only their size.
EMSCRIPTEN_KEEPALIVE double tamarell_max_picture_pixels() { return static_cast<double>(kMaxPicturePixels); }

// Loads a picture file of the kind its name's extension says, and renders
// it as tamarell_render does. The picture, its frames and its preview are
// taken only when both succeed; on failure the earlier picture stays, with
// the frames that Create builds from.
EMSCRIPTEN_KEEPALIVE int tamarell_load(const char* name, const std::uint8_t* bytes, std::size_t size,
                                       const char* fitWord, const char* ditherWord, int frameCount)
{
    return Guarded([&] {
        TPicture picture;
        picture.LoadFromBytes(std::filesystem::path(name).extension().string(), Span(bytes, size));
        Rendered rendered = Render(picture, fitWord, ditherWord, frameCount);
        session().picture = std::move(picture);
        session().rendered = std::move(rendered);
    });
}

// Fits the picture onto the screen and dithers it into one frame or two
// (`fit` and `dither` are the command line's words), and draws the preview.
EMSCRIPTEN_KEEPALIVE int tamarell_render(const char* fitWord, const char* ditherWord, int frameCount)
{
    return Guarded([&] { session().rendered = Render(session().picture, fitWord, ditherWord, frameCount); });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_preview() { return session().rendered.preview.data(); }

// Makes the file for `target`: "cartridge" (border.ds.gba, from the template
// and loader built into the page) or a loader's name (its own border file).
EMSCRIPTEN_KEEPALIVE int tamarell_create(const char* target)
{
    return Guarded([&] {
        Session& s = session();
        const std::vector<BorderRaster>& frames = s.rendered.frames;
        if (frames.empty())
            throw Exception("There is no picture to build from");
        if (target == kCartridgeTarget) {
            s.result = AssembleBorderCartridge(std::span(kWebTemplate, kWebTemplate_size),
                                               std::span(kWebLoader, kWebLoader_size), frames[0], kTemplateFileName,
                                               kLoaderFileName, frames.size() > 1 ? &frames[1] : nullptr);
            s.resultName = kOutputFileName;
            return;
        }
        const LoaderTarget* loader = FindLoaderTarget(target);
        if (!loader)
            throw Exception("Unknown target " + std::string(target));
        if (frames.size() > 1)
            throw Exception("Two frames are for the cartridge: a loader's border file holds one frame");
        s.result = loader->encode(frames[0], RemapForDither(s.rendered.dither));
        s.resultName = loader->defaultFile;
    });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_result() { return session().result.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t tamarell_result_size() { return session().result.size(); }
EMSCRIPTEN_KEEPALIVE const char* tamarell_result_name() { return session().resultName.c_str(); }

// What each loader makes of a border file, as tamarell-cli --check says it.
EMSCRIPTEN_KEEPALIVE int tamarell_check(const char* name, const std::uint8_t* bytes, std::size_t size)
{
    return Guarded([&] { session().report = JudgeBorderFile(name, Span(bytes, size)).report; });
}

EMSCRIPTEN_KEEPALIVE const char* tamarell_report() { return session().report.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* tamarell_message() { return session().message.c_str(); }

// The photograph the window shows under its buttons.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_lcd_games() { return kWebLcdGames; }
EMSCRIPTEN_KEEPALIVE std::size_t tamarell_lcd_games_size() { return kWebLcdGames_size; }

}  // extern "C"
