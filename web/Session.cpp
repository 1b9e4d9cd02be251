/*
 * Holds the state the page's calls share and turns pictures into RGBA buffers the page can draw.
 * LoadFile decodes the session's file, settles the fit and dither and passes both to Render; it
 * returns the outcome instead of storing it, so a caller can replace the session's picture once
 * all steps have succeeded. Guarded runs such work and turns exceptions into a return code and a
 * message in the session. DropFile belongs after the load, which reads both the file's bytes and
 * the browser's pictures.
 */
#include "web/Session.h"

#include "files/Exception.h"
#include "raster/Preview.h"
#include "web/PageWords.h"
#include "web/WebJson.h"

#include <exception>
#include <new>

namespace tamarell::web {
namespace {

constexpr std::size_t kRgbaBytes = 4;

std::vector<std::uint8_t> Rgba(const RgbPicture& picture)
{
    std::vector<std::uint8_t> rgba;
    // Two pixels are 6 bytes of rgb and reserve 6 / 3 * 4 = 8; the loop reads three bytes a turn,
    // so the size must be a multiple of 3.
    rgba.reserve(picture.rgb.size() / 3 * kRgbaBytes);
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3)
        rgba.insert(rgba.end(), {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2], 0xFF});
    return rgba;
}

std::vector<std::uint8_t> Rgba(const ScreenPicture& screen)
{
    std::vector<std::uint8_t> rgba;
    rgba.reserve(screen.size() * kRgbaBytes);
    // Red is the lowest byte of a colour: 0x332211 becomes 11 22 33 FF.
    for (const TColor colour : screen)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                                 static_cast<std::uint8_t>(colour >> 16), 0xFF});
    return rgba;
}

}  // namespace

Session& CurrentSession()
{
    static Session current;
    return current;
}

int Guarded(const std::function<void()>& work, const char* file)
{
    // Reset first, so that a refusal from an earlier call is not reported for this one; the
    // message is left alone when the work succeeds.
    CurrentSession().refusal = "null";
    try {
        work();
        return 0;
    } catch (const std::bad_alloc&) {
        CurrentSession().message = ErrorLine(file ? std::string(file) + ": Out of memory" : "Out of memory");
    } catch (const ERefused& refused) {
        // A refusal's text is stored without ErrorLine, unlike the other failures, and its rule
        // goes beside it for the page to word.
        CurrentSession().message = refused.what();
        CurrentSession().refusal = RefusalJson(refused.refusal());
        return 1;
    } catch (const std::exception& error) {
        CurrentSession().message = ErrorLine(TextWithReason(error));
    }
    return 1;
}

void DropFile()
{
    CurrentSession().browser = {};
    CurrentSession().file = Bytes();
}

Rendered Render(const TPicture& picture, const BorderSettings& settings)
{
    Rendered rendered;
    rendered.border = MakeShownBorder(picture, settings);
    rendered.screen = &ScreenOf(settings);
    if (const std::optional<ScreenImage>& image = rendered.border.made.image) {
        // A true-colour screen shows the fitted picture as it is.
        rendered.preview = Rgba(MakeScreenPreview(*image, 1));
        rendered.shown = Rgba(MakeScreenPreview(*image, 1, false));
        rendered.fitted = rendered.shown;
        return rendered;
    }
    rendered.preview = Rgba(MakeBorderPreview(rendered.border.shown, 1));
    rendered.shown = Rgba(MakeBorderPreview(rendered.border.shown, 1, false));
    // Where no separate fitted screen was made, the unmarked preview stands in for it.
    rendered.fitted = rendered.border.made.screen ? Rgba(*rendered.border.made.screen) : rendered.shown;
    return rendered;
}

LoadedFile LoadFile(const std::string& name, const BorderSettings& settings, bool fitChosen, bool ditherChosen)
{
    Session& s = CurrentSession();
    CheckRequest(settings);
    LoadedFile loaded;
    loaded.settings = settings;
    loaded.picture.LoadFromBytesByContent(name, s.file, std::nullopt, s.browser.Decoders());
    // The defaults depend on the picture's size, so they can be chosen only after loading.
    if (!fitChosen)
        loaded.settings.fit = DefaultFit(loaded.picture.Width(), loaded.picture.Height());
    // Two frames take no dither of their own.
    if (!ditherChosen && !FramesFixTargetAndDither(settings.frames))
        loaded.settings.dither = DefaultDither(loaded.picture.Width(), loaded.picture.Height());
    // The first check ran before these defaults were filled in, so the rules are applied again to
    // the settings that will be rendered.
    if (!fitChosen || !ditherChosen)
        CheckRequest(loaded.settings);
    loaded.rendered = Render(loaded.picture, loaded.settings);
    return loaded;
}

}  // namespace tamarell::web
