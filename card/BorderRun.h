// The one run of a border request (job/BorderRequest.h), whatever the
// destination: the request is checked whole, the card's root once, the
// loaders named or found, their settings on the card read, every output's
// name checked (the preview's too) before the first file is written, the
// picture loaded once by its bytes at the size the request needs, and the
// files written. It returns what became of each loader and game; each
// front-end words that report itself.
#pragma once

#include "card/CardSettings.h"
#include "job/BorderRequest.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamarell {

// A file the run wrote, and whether it replaced one that stood there.
struct WrittenFile {
    std::filesystem::path path;
    bool replaced = false;

    bool operator==(const WrittenFile&) const = default;
};

// What became of one loader.
struct LoaderOutcome {
    const LoaderTarget* target = nullptr;
    // What showed the loader on the card (below its root, "_gba/frames/"),
    // or nothing when the request named it.
    std::optional<std::string> foundBy;
    // The files written for it (its border, or one a game), in order.
    std::vector<WrittenFile> files;
    // Games were asked for, and the loader keeps no border per game:
    // nothing was written for it.
    bool keepsNoBorderPerGame = false;
    // Where its settings on the card keep it from showing the border: the
    // setting to change and where; for several games, the first game's, as
    // "for GAME, SETTING". Nothing when it shows it or there is no card.
    std::optional<std::string> turnedOff;
    // --dither was asked for, and the loader's screen shows full colour: its
    // file holds the fitted picture as it is.
    bool ditherLeftAlone = false;
    // The crop was given for another screen's shape (the run's first
    // loader's) and this loader's screen took its part (CropForScreen).
    std::optional<PictureArea> cropForItsScreen;
    // Games were asked for (or a library), and the loader keeps one border
    // for every game: the games whose own settings decide otherwise than
    // `turnedOff` says, with what they decide (the setting that turns the
    // border off, or "" when they show it).
    std::vector<std::pair<std::filesystem::path, std::string>> gamesOwnSettings;
    // A library: the folder of its per-game borders.
    std::optional<std::filesystem::path> perGameFolder;
};

// One game of a library that had a picture.
struct GameOutcome {
    std::filesystem::path rom;
    std::optional<std::string> code;
    std::filesystem::path picture;
    bool byCode = false;  // matched by game code, else by the ROM's name
    std::vector<std::filesystem::path> files;
    // Per loader that keeps borders per game (in the report's order of
    // those loaders): where this game's own settings decide otherwise than
    // the loader's `turnedOff` says, what they decide: the setting that
    // turns its border off, or "" when they show it. Nothing where they
    // agree.
    std::vector<std::optional<std::string>> differs;
};

struct BorderReport {
    Destination destination = Destination::Cartridge;
    // Every file written, in order, the preview's included.
    std::vector<WrittenFile> written;
    // Every loader, named or found, in the order named or in table order.
    std::vector<LoaderOutcome> loaders;
    // A library: the games written, the ROMs left alone with why ("no
    // picture BPEE.* or Name.*"), and the ROMs on the card.
    std::vector<GameOutcome> games;
    std::vector<std::pair<std::filesystem::path, std::string>> leftAlone;
    std::size_t romsOnCard = 0;
};

// What a run tells as it goes: each file as it is complete and the figures
// (job/BorderJob.h's JobReport), each loader once its files are written,
// and for a library the games done before each batch.
struct RunProgress {
    JobReport job;
    std::function<void(const LoaderOutcome& loader)> loaderDone;
    std::function<void(std::size_t gamesDone, std::size_t games)> batchStarting;
};

// A crop is the part for the screen of the run's first loader (the cartridge,
// one named first, or the first found in the targets' table, which lists
// the DS loaders first); a loader on a screen of another shape takes the
// part CropForScreen gives, which keeps its centre and height.
//
// Runs the request. Raises ERefused for a rule the request breaks
// (RequestProblem first; then, once the card is read, the rules the loaders
// found on it break: ThemeNeeded, NoLoaderOnCard, NoLoaderKeepsPerGame),
// before anything is written. Raises Exception for a picture, a card or a
// file that fails, naming the file; a failure after some files were written
// says which are complete: "REASON (written before it, complete: A, B)", or
// for a library "(while writing the borders of ROM; ...)" (RunLibraryJob).
BorderReport RunBorderRequest(const BorderRequest& request, const RunProgress& progress = {});

}  // namespace tamarell
