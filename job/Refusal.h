// Why the core refuses a request: a rule and the values it is about, never
// words. Each front-end words every rule from a table of its own (the
// command line names its options, the page its controls), so that no
// front-end matches message text and the core holds no front-end's words.
#pragma once

#include "files/Exception.h"
#include "targets/LoaderTargets.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tamarell {

// Every rule a request can break. The fields of Refusal each one fills are
// named beside it; the others are left empty.
enum class RefusalRule {
    // ---- The settings alone ----
    BackgroundNeedsConversion,  // a background colour, but nothing fits or dithers the picture
    CropNeedsConversion,        // a crop, but nothing fits or dithers the picture
    CropEmpty,                  // a crop without width or height
    PreviewScaleNeedsPreview,   // a preview scale, but no preview
    TwoFramesWithDither,        // two frames are dithered together: no dither mode with them
    TwoFramesForLoader,         // two frames are for the cartridge; a loader's file holds one
    // ---- What is made ----
    CardSettingsNeedLoader,     // games, a card or a theme asked of the cartridge
    OneFileWithGamesOrCard,     // the output named as one file, with games or a card
    NoBorderPerGame,            // games asked of `target`, which keeps no border per game
    ThemeNeedsThemedLoader,     // a theme without a card and a loader that has themes
    OneFileNeedsOneLoader,      // the output named as one file, for several loaders
    PreviewNeedsOneLoader,      // a preview, for several loaders or those found on a card
    SameFileTwice,              // two loaders write `name` into one folder (no card)
    ThemeWithGames,             // a theme with games, for the loaders found on a card
    // ---- A library of games ----
    LibraryNeedsCard,           // a library, without a card
    LibraryFindsGames,          // a library, with games named
    LibraryWritesEveryFile,     // a library, with a preview or the output named
    LibraryWithTheme,           // a library, with a theme (the themed loaders keep no border per game)
    // ---- What the run finds on the card ----
    ThemeNeeded,                // `target` keeps its border in its theme's folder and none is chosen
    // A theme for `target` that the card cannot take. Each names where the
    // theme came from (`path`: the card's settings file; empty: the
    // request's theme), the themes on the card (`choices`, sorted) and
    // their folder (`folder`).
    ThemeNotChosen,             // neither the request nor the card's settings choose a theme
    ThemeNotAName,              // the theme `name` is not a folder's name
    ThemeNotOnCard,             // the card holds no theme `name`
    NoLoaderOnCard,             // nothing on the card at `path` shows a loader; `name`: what was looked for
    NoLoaderKeepsPerGame,       // a library, and none of its loaders keeps a border per game; `target`
                                // is the first of them, `name` what showed it on the card ("" when named)
};

struct Refusal {
    // NOLINTNEXTLINE(google-explicit-constructor): a rule alone is a refusal
    Refusal(RefusalRule broken, const LoaderTarget* about = nullptr, std::string named = {},
            std::filesystem::path at = {})
        : rule(broken), target(about), name(std::move(named)), path(std::move(at))
    {
    }

    RefusalRule rule;
    const LoaderTarget* target = nullptr;
    std::string name;
    std::filesystem::path path;
    std::filesystem::path folder = {};
    std::vector<std::string> choices = {};

    bool operator==(const Refusal&) const = default;
};

// A refusal raised by a run, which only finds some rules broken once it
// has looked at the card. Its what() is the rule's number alone, for a
// front-end that has not caught it by type: every front-end catches
// ERefused first and words refusal().
class ERefused : public Exception {
public:
    explicit ERefused(Refusal refusal);
    const Refusal& refusal() const { return refusal_; }

private:
    Refusal refusal_;
};

}  // namespace tamarell
