/*
 * Turns the page's words into settings for rendering, and settings into the request whose rules
 * the core checks. SettingsFor throws only for words it cannot resolve; whether the choices go
 * together is settled when CheckRequest builds a request with RequestFor and throws the first
 * problem found. Code that takes settings from the page therefore runs SettingsFor and then
 * CheckRequest before rendering.
 */
#include "web/PageWords.h"

#include "files/Exception.h"

#include <string>

namespace tamarell::web {

const BorderTarget& TargetNamed(const char* targetWord)
{
    const BorderTarget* target = BorderTargetNamed(targetWord);
    if (!target)
        throw Exception("Unknown target " + std::string(targetWord));
    return *target;
}

const char* DitherWord(DitherMode dither)
{
    // The word goes back as a bare C string, so the table's words must end in a null and outlive
    // this call.
    for (const DitherChoice& row : DitherChoices()) {
        if (row.value == dither)
            return row.word.data();
    }
    return "";
}

const char* FitWord(FitMode fit)
{
    for (const FitChoice& row : FitChoices()) {
        if (row.value == fit)
            return row.word.data();
    }
    return "";
}

BorderSettings SettingsFor(const char* targetWord, const char* fitWord, const char* ditherWord,
                           const char* framesWord, const char* backgroundWord, const PictureArea& crop)
{
    BorderSettings settings;
    settings.target = TargetNamed(targetWord).loader;
    settings.fit = FitModeNamed(fitWord);
    settings.dither = DitherModeNamed(ditherWord);
    const std::optional<int> frames = FramesNamed(framesWord);
    // The three lookups are tested together, so the message lists all three words and does not
    // tell which one was unknown.
    if (!settings.fit || !settings.dither || !frames)
        throw Exception("Unknown choice " + std::string(fitWord) + ", " + ditherWord + ", " + framesWord);
    settings.frames = *frames;
    if (*backgroundWord) {
        settings.background = BackgroundNamed(backgroundWord);
        if (!settings.background)
            throw Exception("background must be #RRGGBB, not '" + std::string(backgroundWord) + "'");
    }
    if (crop.width != 0)
        settings.crop = crop;
    return settings;
}

BorderRequest RequestFor(const BorderSettings& settings, const std::optional<std::string>& picture)
{
    BorderRequest request;
    request.settings = settings;
    // The target moves out of the settings into the list of loaders; a null target, the
    // cartridge's, leaves that list empty.
    request.settings.target = nullptr;
    if (picture)
        request.settings.picture = *picture;
    if (settings.target)
        request.loaders = {settings.target};
    return request;
}

void CheckRequest(const BorderSettings& settings)
{
    if (const std::optional<Refusal> problem = RequestProblem(RequestFor(settings)))
        throw ERefused(*problem);
}

}  // namespace tamarell::web
