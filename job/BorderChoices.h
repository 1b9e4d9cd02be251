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
// what --help adds in parentheses after the word (empty for nothing), the
// page's label for it in plain words, and where a choice's effect is not
// plain from its label, what it does in a sentence (the page shows it under
// the list).
template <typename Value>
struct Choice {
    Value value;
    std::string_view word;
    std::string_view helpNote;
    std::string_view label;
    std::string_view about = {};
};

using FitChoice = Choice<FitMode>;
using DitherChoice = Choice<DitherMode>;
using FramesChoice = Choice<int>;

std::span<const FitChoice> FitChoices();
std::span<const DitherChoice> DitherChoices();
// 1 or 2: two frames the DS shows in turn, seen as their average.
std::span<const FramesChoice> FramesChoices();

// What a border job makes: the cartridge image, or a loader's border file.
// `loader` is nullptr for the cartridge. `setup` says in words which
// console and setup the file is for.
struct BorderTarget {
    std::string_view word;
    std::string_view helpNote;
    std::string_view label;
    std::string_view setup;
    const LoaderTarget* loader;
};
inline constexpr std::string_view kCartridgeWord = "cartridge";
// The cartridge first (the default), then every loader target in table order.
const std::vector<BorderTarget>& BorderTargets();

// What a user does with a target's file, as the page's five steps say it:
// the file's name, where it goes ("/_gba/frames/" on the SD card, nothing
// for the cartridge), the sentence that says so ("Copy "default.bin" to
// /_gba/frames/ on the SD card"), and the five steps from choosing the
// picture to seeing the border. The cartridge's steps are the window's own
// words. A folder named after the menu theme is given as "<your theme>".
struct TargetPlacement {
    std::string file;
    std::string folder;
    std::string putIt;
    std::string perGame;  // how to make a border for one game, or empty
    std::vector<std::string> steps;
};
TargetPlacement PlacementOf(const BorderTarget& target);

// "#RRGGBB" (six hexadecimal digits, either case) as a colour, or nothing.
std::optional<TColor> BackgroundNamed(std::string_view word);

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
