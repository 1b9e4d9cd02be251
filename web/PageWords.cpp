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

BorderSettings SettingsFor(const char* targetWord, const char* fitWord, const char* ditherWord,
                           const char* framesWord, const char* backgroundWord, const PictureArea& crop)
{
    BorderSettings settings;
    settings.target = TargetNamed(targetWord).loader;
    settings.fit = FitModeNamed(fitWord);
    settings.dither = DitherModeNamed(ditherWord);
    const std::optional<int> frames = FramesNamed(framesWord);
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
    if (const std::optional<std::string> problem = SettingsProblem(settings))
        throw Exception(*problem);
    return settings;
}

}  // namespace tamarell::web
