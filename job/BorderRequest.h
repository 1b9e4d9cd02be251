// A border request: what a user asks for, whichever front-end took it.
// A request names the picture, the settings and the destination: one file
// (the cartridge, or one loader's), several loaders' files, a card (loaders
// named or found on it), or a card's whole library of games. Every
// front-end maps its input to one request; the one validation below holds
// every rule between settings, and the one run (card/BorderRun.h) does
// the work and reports.
#pragma once

#include "job/BorderJob.h"
#include "job/Refusal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamarell {

struct BorderRequest {
    // How the picture becomes a border and where it goes: the picture file
    // (none: the sample frame), fit, crop, background, dither, frames, the
    // data files and the output's name, games, the card (sdRoot), the
    // theme, the preview. Its `target` and `card` are not read: the run
    // fills them in for each loader.
    BorderSettings settings;
    // The loaders named. None: the cartridge, or with a card every loader
    // found on it.
    std::vector<const LoaderTarget*> loaders;
    // A card's whole library: the folder of pictures, each named after a
    // game's code or its ROM's name.
    std::optional<std::filesystem::path> gameArt;
    // A picture the front-end holds already (the window's, as it shows it;
    // the page's, from the browser's pixels), used as it is. Without one
    // the run loads settings.picture by its bytes, at the size it needs.
    const TPicture* picture = nullptr;
    // The screen settings.crop was framed on; none: the first loader's, as
    // --crop says. A loader on a screen of another shape takes the part
    // with the same centre and height in its own (CropForScreen), and one
    // on this screen the crop as it is.
    const Screen* cropScreen = nullptr;
};

enum class Destination {
    Cartridge,     // border.ds.gba, or the output named
    LoaderFiles,   // one loader's files or several loaders', beside each other (no card)
    Card,          // the loaders named, or found, each into its folder on the card
    Library,       // every game's border on the card, for each loader that keeps one per game
};
Destination DestinationOf(const BorderRequest& request);

// The first rule the request breaks, or nothing. Every rule between the
// settings is here, checked against the whole request: each loader named
// is checked for itself, and where the loaders are those found on a card,
// the rules that hold for any loader are checked here and the rest by the
// run once it has found them.
std::optional<Refusal> RequestProblem(const BorderRequest& request);

// ---- What the page asks of the core ---------------------------------------------

// The words of a tamarell-cli command line that makes the request's files
// from the same picture file, after the program's name: options in the
// order --help lists them, then the picture, behind "--" when its name
// starts with "-". Only the settings the page offers are given: target,
// the card and its theme, fit, crop, turn, dither, frames, background; a
// setting that is the default is left out.
std::vector<std::string> CommandLineWords(const BorderRequest& request);

// Whether a number of frames is for the cartridge alone, undithered: every
// loader's file and every dither mode but none refuse it (the page then
// keeps Make and Dither at their first choices).
bool FramesFixTargetAndDither(int frames);

// The fit a picture of this size gets when none was chosen: cover for one
// larger than the screen on either side (a photo), else pixel, which shows
// a small picture centred, enlarged by whole pixels where it fits.
FitMode DefaultFit(int width, int height);

// The dither a picture of this size gets when none was chosen: for a photo
// (larger than the screen on either side) error diffusion, the closest look
// for photos; else the first of the list, none, which keeps a drawing's
// colours.
DitherMode DefaultDither(int width, int height);

// The part of a picture of `width` x `height` pixels (standing upright)
// that `fit` shows on the screen without a crop, in the picture's pixels:
// all of it for contain and stretch, the centred largest part of the
// screen's shape for cover, the top-left screenful for none, and for pixel
// the centred part that its whole-number scale leaves on the screen; on
// `screen`, the DS's unless another is named.
struct VisiblePart {
    double x, y, width, height;
    bool operator==(const VisiblePart&) const = default;
};
VisiblePart VisiblePartOf(FitMode fit, int width, int height, const Screen& screen = kDsScreen);

}  // namespace tamarell
