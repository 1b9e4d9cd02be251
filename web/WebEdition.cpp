// The web edition's calls, made by the page (web/page.js) on one session:
// a picture, the border job's settings and the frames made from them, and
// the last result. The page passes the choices' words (from
// tamarell_choices()); the job does the work. Each call returns 0 when it worked and 1 when it failed;
// tamarell_message() then holds the error's text exactly as tamarell-cli
// prints it. Pointers handed back stay valid until the next call that
// changes what they point to.
#include "job/BorderJob.h"
#include "files/Exception.h"
#include "files/FileRoutines.h"
#include "pictures/Picture.h"
#include "pictures/SampleFrame.h"
#include "pictures/browser/BrowserCodecs.h"
#include "pictures/PictureKinds.h"
#include "raster/Preview.h"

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

constexpr std::size_t kRgbaBytes = 4;

// A picture made ready for the console: the frames Create builds from and
// the preview of what the DS shows.
struct Rendered {
    BorderFrames made;
    std::vector<std::uint8_t> preview;  // RGBA, kRasterWidth x kRasterHeight
};

struct Session {
    TPicture picture;
    BorderSettings settings;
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

// The settings the page's words choose. The page always converts: with fit
// "none" a picture is taken as is, as --fit none takes it.
BorderSettings SettingsFor(const char* targetWord, const char* fitWord, const char* ditherWord,
                           const char* framesWord)
{
    BorderSettings settings;
    const BorderTarget* target = BorderTargetNamed(targetWord);
    if (!target)
        throw Exception("Unknown target " + std::string(targetWord));
    settings.target = target->loader;
    settings.fit = FitModeNamed(fitWord);
    settings.dither = DitherModeNamed(ditherWord);
    const std::optional<int> frames = FramesNamed(framesWord);
    if (!settings.fit || !settings.dither || !frames)
        throw Exception("Unknown choice " + std::string(fitWord) + ", " + ditherWord + ", " + framesWord);
    settings.frames = *frames;
    if (const std::optional<std::string> problem = SettingsProblem(settings))
        throw Exception(*problem);
    return settings;
}

Rendered Render(const TPicture& picture, const BorderSettings& settings)
{
    Rendered rendered;
    rendered.made = RenderBorder(picture, settings);
    // What the DS shows: for a loader, its file as the loader shows it.
    const RgbPicture shown = MakeBorderPreview(
        settings.target ? ShownByLoader(*settings.target, rendered.made) : rendered.made.frames, 1);
    rendered.preview.reserve(shown.rgb.size() / 3 * kRgbaBytes);
    for (std::size_t i = 0; i < shown.rgb.size(); i += 3)
        rendered.preview.insert(rendered.preview.end(), {shown.rgb[i], shown.rgb[i + 1], shown.rgb[i + 2], 0xFF});
    return rendered;
}

// A JSON string, for the few texts tamarell_choices() gives: our own words,
// escaped all the same.
std::string Quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

template <typename Row>
std::string ChoiceList(std::span<const Row> rows)
{
    std::string list = "[";
    for (const Row& row : rows)
        list += (list.size() > 1 ? "," : "") + std::string("{\"word\":") + Quoted(row.word) +
                ",\"label\":" + Quoted(row.label) + "}";
    return list + "]";
}

// Whether the job's rules allow `frames` with the cartridge and no dither
// only: the page then keeps Make and Dither at their first choices, which
// are those.
bool FixesTargetAndDither(int frames)
{
    BorderSettings withLoader;
    withLoader.frames = frames;
    withLoader.target = BorderTargets().back().loader;
    BorderSettings withDither;
    withDither.frames = frames;
    withDither.dither = DitherChoices().back().value;
    return SettingsProblem(withLoader).has_value() || SettingsProblem(withDither).has_value();
}

std::string FramesList()
{
    std::string list = "[";
    for (const FramesChoice& row : FramesChoices())
        list += (list.size() > 1 ? "," : "") + std::string("{\"word\":") + Quoted(row.word) +
                ",\"label\":" + Quoted(row.label) +
                ",\"fixesTargetAndDither\":" + (FixesTargetAndDither(row.value) ? "true" : "false") + "}";
    return list + "]";
}

std::string ChoicesJson()
{
    std::string kinds = "[";
    for (const PictureKind& kind : PictureKinds())
        kinds += (kinds.size() > 1 ? "," : "") + std::string("{\"extension\":") + Quoted(kind.extension) +
                 ",\"browserDecodes\":" + (kind.inBrowser == InBrowser::Browser ? "true" : "false") +
                 ",\"browserReads\":" + (kind.inBrowser == InBrowser::Unreadable ? "false" : "true") + "}";
    kinds += "]";
    return "{\"targets\":" + ChoiceList(std::span(BorderTargets())) + ",\"fits\":" + ChoiceList(FitChoices()) +
           ",\"dithers\":" + ChoiceList(DitherChoices()) + ",\"frames\":" + FramesList() +
           ",\"pictureKinds\":" + kinds + ",\"screen\":{\"width\":" + std::to_string(kRasterWidth) +
           ",\"height\":" + std::to_string(kRasterHeight) + "}}";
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

// The lists the page offers, from the core's tables, as JSON: targets,
// fits, dithers and frames (each {word, label}; a frame count also says
// whether it keeps Make and Dither at their first choices,
// fixesTargetAndDither), the picture kinds (each {extension,
// browserDecodes, browserReads}: whether the page decodes its files and
// hands the pixels over, and whether this edition reads it at all) and the
// screen's size.
EMSCRIPTEN_KEEPALIVE const char* tamarell_choices()
{
    static const std::string choices = ChoicesJson();
    return choices.c_str();
}

// Pictures of more pixels are refused; the page hands over only their size.
EMSCRIPTEN_KEEPALIVE double tamarell_max_picture_pixels() { return static_cast<double>(kMaxPicturePixels); }

// Loads a picture file as the command line loads one (its kind told by its
// bytes), and renders it as tamarell_render does. The picture, its frames
// and its preview are taken only when both succeed; on failure the earlier picture stays, with
// the frames that Create builds from.
EMSCRIPTEN_KEEPALIVE int tamarell_load(const char* name, const std::uint8_t* bytes, std::size_t size,
                                       const char* targetWord, const char* fitWord, const char* ditherWord,
                                       const char* framesWord)
{
    return Guarded([&] {
        const BorderSettings settings = SettingsFor(targetWord, fitWord, ditherWord, framesWord);
        TPicture picture;
        picture.LoadFromBytesByContent(name, Span(bytes, size));
        Rendered rendered = Render(picture, settings);
        session().picture = std::move(picture);
        session().settings = settings;
        session().rendered = std::move(rendered);
    });
}

// Renders the picture for a target, fit, dither and number of frames (the
// choices' words): the frames Create builds from, and the preview of what
// the DS shows with that target.
EMSCRIPTEN_KEEPALIVE int tamarell_render(const char* targetWord, const char* fitWord, const char* ditherWord,
                                          const char* framesWord)
{
    return Guarded([&] {
        const BorderSettings settings = SettingsFor(targetWord, fitWord, ditherWord, framesWord);
        session().rendered = Render(session().picture, settings);
        session().settings = settings;
    });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_preview() { return session().rendered.preview.data(); }

// Makes the file for `target`: "cartridge" (border.ds.gba, from the template
// and loader built into the page) or a loader's name (its own border file).
EMSCRIPTEN_KEEPALIVE int tamarell_create(const char* targetWord)
{
    return Guarded([&] {
        Session& s = session();
        const BorderTarget* target = BorderTargetNamed(targetWord);
        if (!target)
            throw Exception("Unknown target " + std::string(targetWord));
        BorderSettings settings = s.settings;
        settings.target = target->loader;
        if (const std::optional<std::string> problem = SettingsProblem(settings))
            throw Exception(*problem);
        BorderFile file = MakeBorderFile(*target, s.rendered.made, std::span(kWebTemplate, kWebTemplate_size),
                                         std::span(kWebLoader, kWebLoader_size));
        s.result = std::move(file.bytes);
        s.resultName = std::move(file.name);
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
