// The lists a user chooses from, each one table with its words: the
// command line's parser, --help and error texts, the web page's choices and
// the tests that loop over them all come from these. A new fit or dither mode
// is one row here beside its code in raster/; a new loader target is one row
// of kLoaderTargets (targets/LoaderTargets.cpp), which BorderTargets() adds
// behind the cartridge.
#pragma once

#include "raster/Dither.h"
#include "raster/Resample.h"
#include "targets/LoaderTargets.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamarell {

// One choice of a list: the word the command line and the page's code use,
// what --help adds in parentheses after the word (empty for nothing), and
// the page's label for it.
template <typename Value>
struct Choice {
    Value value;
    std::string_view word;
    std::string_view helpNote;
    std::string_view label;
};

using FitChoice = Choice<FitMode>;
using DitherChoice = Choice<DitherMode>;
using FramesChoice = Choice<int>;

std::span<const FitChoice> FitChoices();
std::span<const DitherChoice> DitherChoices();
// 1 or 2: two frames the DS shows in turn, seen as their average.
std::span<const FramesChoice> FramesChoices();

// What a border job makes: the cartridge image, or a loader's border file.
// `loader` is nullptr for the cartridge.
struct BorderTarget {
    std::string_view word;
    std::string_view helpNote;
    std::string_view label;
    const LoaderTarget* loader;
};
inline constexpr std::string_view kCartridgeWord = "cartridge";
// The cartridge first (the default), then every loader target in table order.
const std::vector<BorderTarget>& BorderTargets();

// The choice a word names, exactly (words are lower case), or nothing.
std::optional<FitMode> FitModeNamed(std::string_view word);
std::optional<DitherMode> DitherModeNamed(std::string_view word);
std::optional<int> FramesNamed(std::string_view word);
const BorderTarget* BorderTargetNamed(std::string_view word);

// "a, b, c or d": the words of a list as --help and error texts give them.
// With notes, each word is followed by its help note in parentheses where
// it has one: "none (truncate), ordered or diffusion".
template <typename Row>
std::string ListOfWords(std::span<const Row> rows, bool withNotes = false)
{
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            text += i + 1 == rows.size() ? " or " : ", ";
        text += rows[i].word;
        if (withNotes && !rows[i].helpNote.empty())
            text += " (" + std::string(rows[i].helpNote) + ")";
    }
    return text;
}

}  // namespace tamarell
