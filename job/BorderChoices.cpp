#include "job/BorderChoices.h"

#include <algorithm>

namespace tamarell {
namespace {

constexpr FitChoice kFitChoices[] = {
    {FitMode::None, "none", "as is, top-left", "none: the top-left 256 × 192 pixels"},
    {FitMode::Contain, "contain", "", "contain: the whole picture"},
    {FitMode::Cover, "cover", "", "cover: fill the screen"},
    {FitMode::Stretch, "stretch", "", "stretch"},
    {FitMode::Pixel, "pixel", "whole-number scale", "pixel: pixel art, scaled by a whole number"},
};

constexpr DitherChoice kDitherChoices[] = {
    {DitherMode::None, "none", "truncate", "none: truncate to 15-bit colour"},
    {DitherMode::Ordered, "ordered", "", "ordered"},
    {DitherMode::Diffusion, "diffusion", "", "diffusion"},
};

constexpr FramesChoice kFramesChoices[] = {
    {1, "1", "", "1"},
    {2, "2", "", "2: the DS shows two in turn (cartridge only)"},
};

template <typename Row>
const Row* Named(std::span<const Row> rows, std::string_view word)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.word == word; });
    return found == rows.end() ? nullptr : &*found;
}

template <typename Row>
auto ValueNamed(std::span<const Row> rows, std::string_view word) -> std::optional<decltype(Row::value)>
{
    if (const Row* row = Named(rows, word))
        return row->value;
    return std::nullopt;
}

std::vector<BorderTarget> MakeBorderTargets()
{
    std::vector<BorderTarget> targets = {
        {kCartridgeWord, "default", "border.ds.gba, a cartridge image for any DS", nullptr}};
    for (const LoaderTarget& loader : LoaderTargets())
        targets.push_back({loader.name, "", loader.label, &loader});
    return targets;
}

}  // namespace

std::span<const FitChoice> FitChoices() { return kFitChoices; }
std::span<const DitherChoice> DitherChoices() { return kDitherChoices; }
std::span<const FramesChoice> FramesChoices() { return kFramesChoices; }

const std::vector<BorderTarget>& BorderTargets()
{
    static const std::vector<BorderTarget> targets = MakeBorderTargets();
    return targets;
}

std::optional<FitMode> FitModeNamed(std::string_view word) { return ValueNamed(FitChoices(), word); }
std::optional<DitherMode> DitherModeNamed(std::string_view word) { return ValueNamed(DitherChoices(), word); }
std::optional<int> FramesNamed(std::string_view word) { return ValueNamed(FramesChoices(), word); }

const BorderTarget* BorderTargetNamed(std::string_view word)
{
    return Named(std::span<const BorderTarget>(BorderTargets()), word);
}

}  // namespace tamarell
