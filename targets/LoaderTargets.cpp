#include "targets/LoaderTargets.h"

#include "targets/AkmenuBorder.h"
#include "targets/ExpLoaderBorder.h"
#include "targets/GbaRunner2Border.h"
#include "targets/GbaRunner3Border.h"
#include "targets/TwilightBorder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace tamarell {
namespace {

// name, program, page label, default file, per-game naming, folder, per-game
// folder, encoder, checker, whether the file holds a palette.
constexpr std::array kLoaderTargets{
    LoaderTarget{"twilight", "TWiLight Menu++", "TWiLight Menu++ border", "border.png", PerGameNaming::None,
                 "_nds/TWiLightMenu/gbaborders", "", EncodeTwilightBorder, CheckTwilightBorder, false},
    LoaderTarget{"gbarunner2", "GBARunner2", "GBARunner2 border", "default.bin", PerGameNaming::GameCode,
                 "_gba/frames", "_gba/frames", EncodeTileFileBorder, CheckGbaRunner2Border, true},
    LoaderTarget{"gbarunner3", "GBARunner3", "GBARunner3 border", "border.bmp", PerGameNaming::GameCode, "_gba",
                 "_gba/borders", EncodePaletteBitmapBorder, CheckGbaRunner3Border, true},
    LoaderTarget{"exploader", "GBA ExpLoader", "GBA ExpLoader border", "gbaframe.bmp", PerGameNaming::RomName, "",
                 "", EncodeTrueColourBitmapBorder, CheckExpLoaderBorder, false},
    LoaderTarget{"akmenu", "AKMenu-Next", "AKMenu-Next border", "gbaframe.bmp", PerGameNaming::None,
                 "_nds/akmenunext/ui/{theme}", "", EncodeX1r5g5b5BitmapBorder, CheckAkmenuBorder, false},
};

constexpr std::string_view kThemeField = "{theme}";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// ---- The table --------------------------------------------------------------

std::span<const LoaderTarget> LoaderTargets() { return kLoaderTargets; }

const LoaderTarget* FindLoaderTarget(std::string_view name)
{
    for (const LoaderTarget& target : kLoaderTargets) {
        if (target.name == name)
            return &target;
    }
    return nullptr;
}

std::vector<const LoaderTarget*> SuggestedLoaders(const std::filesystem::path& file)
{
    const std::string extension = Lower(file.extension().string());
    const std::string name = Lower(file.filename().string());
    // Without a current directory (deleted under us, or none in a browser)
    // the name's own folders are all there is to go by.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error)
        absolute = file;
    const std::string place = "/" + Lower(absolute.parent_path().generic_string()) + "/";
    auto only = [](std::string_view target) { return std::vector{FindLoaderTarget(target)}; };
    if (extension == ".png")
        return only("twilight");
    if (extension == ".bin")
        return only("gbarunner2");
    if (extension == ".bmp") {
        if (place.find("/_gba/") != std::string::npos || name == "border.bmp")
            return only("gbarunner3");
        if (place.find("/akmenunext/") != std::string::npos || place.find("/ui/") != std::string::npos)
            return only("akmenu");
        if (name == "gbaframe.bmp")
            return only("exploader");
        return {FindLoaderTarget("gbarunner3"), FindLoaderTarget("exploader"), FindLoaderTarget("akmenu")};
    }
    std::vector<const LoaderTarget*> all;
    for (const LoaderTarget& target : kLoaderTargets)
        all.push_back(&target);
    return all;
}

BorderFileVerdict JudgeBorderFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    const std::vector<const LoaderTarget*> suggested = SuggestedLoaders(file);
    BorderFileVerdict verdict;
    verdict.report = DisplayName(file) + ":\n";
    for (const LoaderTarget& target : kLoaderTargets) {
        const bool expected = std::find(suggested.begin(), suggested.end(), &target) != suggested.end();
        const std::optional<std::string> broken = target.check(bytes);
        verdict.fits = verdict.fits || (expected && !broken);
        const std::string name = std::string(target.name) + " (" + std::string(target.loader) + ")";
        char line[256];
        std::snprintf(line, sizeof line, "  %s %-30s ", expected ? "*" : " ", name.c_str());
        verdict.report += line + (broken ? "does not show it: " + *broken : std::string("shows it")) + "\n";
    }
    verdict.report += "(* the loaders its name and folder point to)\n";
    return verdict;
}

bool NeedsTheme(const LoaderTarget& target) { return target.folder.find(kThemeField) != std::string_view::npos; }

std::filesystem::path LoaderFilePath(const LoaderTarget& target, const std::optional<std::string>& gameStem,
                                     const std::optional<std::filesystem::path>& sdRoot, std::string_view theme)
{
    const std::string extension = std::filesystem::path(std::string(target.defaultFile)).extension().string();
    const std::string file = gameStem ? *gameStem + extension : std::string(target.defaultFile);
    if (!sdRoot)
        return file;
    std::string folder(gameStem ? target.perGameFolder : target.folder);
    if (const std::size_t at = folder.find(kThemeField); at != std::string::npos)
        folder.replace(at, kThemeField.size(), theme);
    return folder.empty() ? *sdRoot / file : *sdRoot / folder / file;
}

}  // namespace tamarell
