// The border job: "this picture, fitted and dithered, becomes these files".
// Every front-end fills in a request (job/BorderRequest.h) whose run
// (card/BorderRun.h) calls the job for each target; none of them knows the
// order of fitting, dithering, frames and encoding, nor which setting
// excludes which.
//
//   settings  --SettingsProblem-->  refused by a rule (job/Refusal.h), or
//   picture   --RenderBorder------>  BorderFrames (one raster or two)
//   frames    --WriteBorderFiles-->  the target's files (and the preview), or
//             --MakeBorderFile---->  the target's bytes in memory (the page)
//   games     --RunLibraryJob----->  every game's file for several loaders
#pragma once

#include "builder/BorderCartridge.h"
#include "job/BorderChoices.h"
#include "job/Refusal.h"
#include "pictures/Picture.h"
#include "raster/BorderRaster.h"
#include "targets/BorderPalette.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamarell {

struct BorderSettings {
    // The picture file; the built-in sample frame when there is none.
    std::optional<std::filesystem::path> picture;

    // How the picture becomes the screen's colours. With none of these set
    // (and one frame, for the cartridge) the picture is taken as the window
    // takes it: a bitmap's top-left 256 x 192 pixels, each channel truncated.
    std::optional<FitMode> fit;
    // The part of the picture the fit places on the screen, in the picture's
    // pixels once it stands upright (EXIF orientation applied); with any fit.
    std::optional<PictureArea> crop;
    // Mirrored and turned by quarters before the fit; the crop is counted in
    // the turned picture's pixels.
    PictureTurn turn;
    std::optional<TColor> background;  // needs a conversion
    std::optional<DitherMode> dither;
    int frames = 1;  // 2: two frames shown in turn, for the cartridge only

    // What is made: the cartridge (nullptr) or a loader's border file.
    const LoaderTarget* target = nullptr;
    // The data files, and in files.Output the cartridge's name.
    CartridgeFiles files;
    // files.Output was named: a loader's border goes there too, as one file.
    bool outputNamed = false;
    // A loader's border per game, named after each ROM.
    std::vector<std::filesystem::path> games;
    // An SD card's root: the loader's file goes into the loader's folder.
    std::optional<std::filesystem::path> sdRoot;
    std::optional<std::string> theme;  // the menu theme, for a loader that has them
    // What the card's own settings choose (card/CardSettings.h): the
    // front-end that reads the card fills it in; --theme wins over its theme.
    CardChoices card;

    // Also a PNG of what the DS shows, `previewScale` times the screen a side.
    std::optional<std::filesystem::path> preview;
    std::optional<int> previewScale;

    // Whether the picture is fitted and dithered: any picture kind then.
    bool Converts() const { return fit || dither || frames == 2 || target || !turn.IsNone(); }
};

// The first rule between the settings of one job that they break
// (TwoFramesForLoader, ...), or nothing. A request's whole validation,
// which also checks several loaders together, is RequestProblem
// (job/BorderRequest.h); each front-end words the rule.
std::optional<Refusal> SettingsProblem(const BorderSettings& settings);

// The picture made ready for the console.
struct BorderFrames {
    // One, or two shown in turn: the cartridge's --frames 2, or the two
    // frames a loader makes of its own (LoaderTarget::halfSteps).
    // None for a target on a true-colour screen, which takes `image`.
    std::vector<BorderRaster> frames;
    std::optional<ScreenPicture> screen;  // the fitted picture, when converted
    // The picture fitted to a true-colour target's screen (its own size), as
    // it shows it: nothing to dither, so --dither leaves it as it is.
    std::optional<ScreenImage> image;
    DitherMode dither = DitherMode::None;
    PaletteRemap remap = PaletteRemap::Nearest;
};

// Fits and dithers a picture as the settings say (Converts()), or takes it
// as the window does. The picture is fitted to the target's screen: a
// true-colour one's (TargetDithers false) gives `image` alone, undithered. Raises what FitGraphic and CaptureBorderRaster raise
// (the window's way takes bitmaps only), with the picture's MessageName()
// in front when it has one ("shapes.emf: Metafile is not valid"), and
// Exception for a crop that does not lie inside the picture ("The crop
// 0,0,400,300 does not lie inside the picture's 320 x 240 pixels").
BorderFrames RenderBorder(const TPicture& picture, const BorderSettings& settings);

// The size RenderBorder shows the picture at, for decoding it no larger
// than that needs (TPicture::LoadFromFileByContent): the screen, contained
// or covered (stretch covers it too). Nothing for --fit none and pixel, which
// show the picture's own pixels, and for a crop, which is counted in them.
// A run for targets of several screens decodes the picture once for each
// screen, so that each target's file is the one a run for it alone makes.
std::optional<ShownSize> ShownSizeFor(const BorderSettings& settings);
std::optional<ShownSize> ShownSizeFor(const BorderSettings& settings, const Screen& screen);

// The screen the settings' target shows: the DS's for the cartridge.
const Screen& ScreenOf(const BorderSettings& settings);

// Whether --dither changes the target's file: not on a true-colour screen,
// which shows the fitted picture's colours as they are.
bool TargetDithers(const LoaderTarget* target);

// The frames made ready for the loader's file (PrepareLoaderBorder): a
// loader's own two frames made from the fitted picture when the frames were
// rendered for no target, and a palette target's palette chosen, once.
// ShownFrames of it is what the loader shows (a palette target's pixels in
// their palette colours, GBARunner2's index 0 black): the preview and the
// colour error of a loader target are taken from that. Raises
// ERefused(TwoFramesForLoader) for more frames than the loader shows.
LoaderBorder BorderForLoader(const LoaderTarget& target, const BorderFrames& frames);

// What a run reports as it goes: each file as it is complete, and on
// request the figures of the result.
struct JobReport {
    std::function<void(const std::filesystem::path& written)> wrote;
    // Given: the colour error of the result (BorderColourError), and for a
    // target with a palette its error (IndexedBorder's figures).
    std::function<void(double colourError)> colourError;
    std::function<void(const IndexedBorder& palette)> palette;
    // Told of each temporary file an earlier, stopped run left in a folder
    // this run writes, once it is removed (RemoveLeftoverTemporaries).
    std::function<void(const std::filesystem::path& removed)> removedLeftover;
};

// Makes every refusal RunBorderJob makes of the files it would write, the
// preview's included, without rendering or writing anything, and returns
// the target's files it would write (not the preview; nothing for the
// cartridge): a run of several jobs checks them all before the first runs.
std::vector<std::filesystem::path> CheckBorderOutputs(const BorderSettings& settings, const TPicture& picture);

// The whole job on files: renders the picture, then writes the target's
// files and the preview. For the cartridge the data files are read before
// the picture is taken the window's way, as the window reports its errors.
// Every name is checked before anything is written; each file is replaced
// only by a complete new one, and never one the run reads or another output.
// The files are written one after another, each closed before the next
// opens; the preview's file is opened before the first, so that a name it
// cannot take stops the run before anything is written. A loader's files
// are named as the card compares names (two ROMs whose names differ only
// in case write one file), and on a card or per game an existing file is
// replaced only when it is a border of the loader's kind
// (CheckReplacesOnlyABorder); the temporaries an earlier run left in their
// folders are removed first (report.removedLeftover). On a card (sdRoot),
// whose root the caller has checked (CheckCardRoot; the request's run does
// it once), only the loader's folders are made, each file
// must stay on the card ("Cannot write file NAME (a link leads it outside
// the card ROOT)"), and a run that fails removes the folders it made that
// are still empty.
void RunBorderJob(const BorderSettings& settings, const TPicture& picture, const JobReport& report = {});

// ---- A library of games ------------------------------------------------------

// One game of a library run: its picture, its ROM (read by the run, so no
// border file may replace it) and the file each loader reads for it, in the
// order of LibraryJob::loaders.
struct LibraryGameFiles {
    std::filesystem::path picture;
    std::filesystem::path rom;
    std::vector<std::filesystem::path> files;
};

// Many games' borders on one card, for several loaders that keep borders per
// game. `settings` says how each picture becomes a border (fit, crop,
// background, dither) and names the card (sdRoot); its target and games are
// not used.
struct LibraryJob {
    BorderSettings settings;
    std::vector<const LoaderTarget*> loaders;
    std::vector<LibraryGameFiles> games;
    // Every other file the run read or found on the card (all its ROMs, the
    // loaders' settings files, the pictures): no border may be one of them,
    // by device and inode, whatever links lead there.
    std::vector<ProtectedInput> protectedFiles = {};
    // Told of each temporary file an earlier, stopped run left in a folder
    // this run writes, once it is removed (RemoveLeftoverTemporaries).
    std::function<void(const std::filesystem::path& removed)> removedLeftover = {};
};

// Writes every game's border for every loader. Each file is checked before
// the first is written: it stays on the card (CheckOnCard), leads to none of
// the files the run reads or found (the games' ROMs and pictures,
// protectedFiles), and a file there already is a border of its loader's
// kind (CheckReplacesOnlyABorder); names are compared as the card compares
// them (CardPathKey). The temporaries an earlier run left in those folders
// are removed first. A game's picture is
// read once, decoded no larger than the fit needs (ShownSizeFor), and
// rendered once for every loader that shows the file as it is (once more for
// a loader that makes two frames of its own); each loader's file is encoded
// from that. A file that several games name is written once, by the first.
// Games are encoded two at a time, a batch at a time, and each batch's files
// are flushed to disk together; the folders are made as CardFolders makes
// them, and taken back when nothing was written in them. `batchStarting` is
// told the number of games done before each batch. A failure part way
// raises Exception: its text, then "(while writing the borders of ROM; the
// borders of the N games before it are complete, M files)" ("before its
// batch" when earlier games of the batch were not written), and every file
// written before it by name: "..., M files: A, B)". Returns the number of
// files written.
std::size_t RunLibraryJob(const LibraryJob& job, const std::function<void(std::size_t gamesDone)>& batchStarting = {});

// Refuses to replace `file`, an existing file that is not a border of
// `target`'s kind ("Cannot replace file NAME (it is not a LOADER border
// file; move it away first if it may go)"): one of its kind starts with
// the target's fileSignature and has its fileBytes (a PNG file for a
// loader that reads PNG, a bitmap for one that reads bitmaps, a tile file
// of its one length for GBARunner2, a frame buffer file of its one length
// for open_agb_firm). A file that does not exist, or is empty, is no
// refusal: nothing is lost.
void CheckReplacesOnlyABorder(const LoaderTarget& target, const std::filesystem::path& file);

// Every game's picture read and decoded as RunLibraryJob will, before
// anything is written: per game, in order, nothing or what stops it (the
// picture's message, "art/BPEE.jpg: JPEG image is incomplete (...)"), so
// that the front-end leaves that game alone and writes the others.
std::vector<std::optional<std::string>> CheckLibraryPictures(const LibraryJob& job);

// The target's file in memory from frames made beforehand: the cartridge
// from the given template and loader, or the loader's border file; and the
// name the file takes. Frames made for no target (one raster and the fitted
// picture) also make the file of a loader that shows two frames of its
// own: its half steps are chosen from the fitted picture then.
struct BorderFile {
    Bytes bytes;
    std::string name;
};
BorderFile MakeBorderFile(const BorderTarget& target, const BorderFrames& frames,
                          std::span<const std::uint8_t> templateImage, std::span<const std::uint8_t> loader);

}  // namespace tamarell
