// The web edition's calls, made by the page (web/core.js) on one session
// (Session.h): a picture, the border job's settings and the frames made
// from them, and the last result. The page passes the choices' words (from
// tamarell_choices()); the job does the work. Each call returns 0 when it
// worked and 1 when it failed; tamarell_message() then holds the error's
// text exactly as tamarell-cli prints it, and when the core refused,
// tamarell_refusal() its rule and fields, which the page words. Pointers
// handed back stay valid until the next call that changes what they point
// to. Each call only passes its arguments on: the work is in the files
// beside this one.
#include "card/BorderRun.h"
#include "card/GameLibrary.h"
#include "files/Exception.h"
#include "files/FileRoutines.h"
#include "job/BorderRequest.h"
#include "pictures/SampleFrame.h"
#include "targets/LoaderTargets.h"
#include "web/CardCopy.h"
#include "web/PageWords.h"
#include "web/Session.h"
#include "web/WebJson.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern const unsigned char kWebTemplate[];
extern const std::size_t kWebTemplate_size;
extern const unsigned char kWebLoader[];
extern const std::size_t kWebLoader_size;
extern const unsigned char kWebLcdGames[];
extern const std::size_t kWebLcdGames_size;

namespace {

using namespace tamarell;
using namespace tamarell::web;

Session& session() { return CurrentSession(); }

// What the user chose of the choices the core gives a picture by its size:
// 1 the fit, 2 the dither (or both).
constexpr int kFitChosen = 1;
constexpr int kDitherChosen = 2;

LoadedFile LoadWithWords(const char* name, int chosen, const char* targetWord, const char* fitWord,
                         const char* ditherWord, const char* framesWord, const char* backgroundWord,
                         const PictureArea& crop)
{
    return LoadFile(name, SettingsFor(targetWord, fitWord, ditherWord, framesWord, backgroundWord, crop),
                    (chosen & kFitChosen) != 0, (chosen & kDitherChosen) != 0);
}

// The screen of the target named by its word: the DS's for the cartridge.
const Screen& ScreenNamed(const char* targetWord)
{
    const LoaderTarget* loader = TargetNamed(targetWord).loader;
    return loader ? *loader->screen : kDsScreen;
}

}  // namespace

extern "C" {

// Starts with the sample frame, as the window does.
EMSCRIPTEN_KEEPALIVE int tamarell_start()
{
    return Guarded([] {
        session().picture.LoadFromBytes("bmp", SampleFrameBmp(), session().browser.Decoders());
        session().overview = OverviewOf(session().picture, kOverviewSide);
    });
}

// Room for the file `name` of `size` bytes, which the page then copies to
// tamarell_file(): the picture to load or the border to check. What the
// browser made of the last file's parts is dropped.
EMSCRIPTEN_KEEPALIVE int tamarell_open_file(const char* name, std::size_t size)
{
    return Guarded(
        [&] {
            Session& s = session();
            s.browser = {};
            s.file.clear();
            s.file.resize(size);
        },
        name);
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* tamarell_file() { return session().file.data(); }

// The parts of the file named `name` that the browser must decode before
// the core loads it (PicturesForBrowser), as JSON: [[offset, length, width,
// height], ...], where width and height are a JPEG part's size as shown
// (upright), read from its header so that the page can ask the browser for
// a first look no larger than it needs; 0 for another part.
EMSCRIPTEN_KEEPALIVE const char* tamarell_browser_parts(const char* name)
{
    static std::string parts;
    parts = BrowserPartsJson(session().file, name);
    return parts.c_str();
}

// Refuses the file given, named `name`, when a header of a part the browser
// decodes says it is too large to load (CheckBrowserPictureSizes): at once,
// before the browser decodes it.
EMSCRIPTEN_KEEPALIVE int tamarell_check_picture_header(const char* name)
{
    return Guarded([&] {
        try {
            CheckBrowserPictureSizes(session().file, name);
        } catch (const EInvalidGraphic& error) {
            // Named as the load's own refusals are.
            throw EInvalidGraphic(std::string(name) + ": " + error.what());
        }
    });
}

// What the browser made of the file's part at `offset` of `length` bytes: a
// picture of width x height, whose RGBA pixels (rows from the top) the page
// copies to the room returned; width 0 when it did not decode. No room (0)
// for a picture too large to hand over, of which only the size is kept.
EMSCRIPTEN_KEEPALIVE std::uint32_t* tamarell_hand_over(std::size_t offset, std::size_t length, int width, int height)
{
    const Bytes& file = session().file;
    if (offset > file.size() || length > file.size() - offset)
        return nullptr;
    try {
        return session().browser.Add(std::span(file).subspan(offset, length), width, height);
    } catch (const std::bad_alloc&) {
        return nullptr;  // taken as not decoded
    }
}

// Whether a file of `size` bytes may be read (0) or is refused for its size
// (1), before the page reads it: as a picture, or as a border to check.
EMSCRIPTEN_KEEPALIVE int tamarell_check_picture_size(const char* name, double size)
{
    return Guarded([&] { CheckWholeFileSize(name, static_cast<std::uint64_t>(size), kMaxPictureFileBytes); });
}

EMSCRIPTEN_KEEPALIVE int tamarell_check_border_size(const char* name, double size)
{
    return Guarded([&] { CheckBorderFileSize(name, static_cast<std::uint64_t>(size)); });
}

// The lists the page offers, from the core's tables, as JSON: targets,
// fits, dithers and frames (each {word, label, about}); a target also says
// its program (loader, "" for the cartridge), whether its border goes into
// a menu theme's folder (needsTheme), the setup it is for, its file's name,
// the folder it goes into on the SD card (empty for the cartridge), that as
// a sentence (putIt), how to make one game's border (perGame, or empty)
// and the five steps; a fit its background colour ("#rrggbb") and whether
// framing uses it (framing); a frame count whether it keeps Make and Dither
// at their first choices (fixesTargetAndDither); each target its screen
// (screen: {name, width, height, gameLeft, gameTop, gameWidth, gameHeight},
// its name in words and the game's part in its pixels). Then the picture kinds
// (each {extension, browserDecodes, browserReads}: whether the page decodes
// its files and hands the pixels over, and whether this edition reads it at
// all), the DS's screen (screen) and the words of every rule the core refuses by
// (refusalRules, the page words each).
EMSCRIPTEN_KEEPALIVE const char* tamarell_choices()
{
    static const std::string choices = ChoicesJson();
    return choices.c_str();
}

// Where each loader's border goes on an SD card (see CardFilesJson), for
// the menu theme `theme` ("" for none).
EMSCRIPTEN_KEEPALIVE const char* tamarell_card_files(const char* theme)
{
    static std::string files;
    files = CardFilesJson(theme);
    return files.c_str();
}

// Loads and renders the file given (LoadFile), with the fit and the dither
// the words name where `chosen` says the user chose them (1 the fit, 2 the
// dither), else with those the core gives a picture of its size
// (tamarell_fit() and tamarell_dither() then name them). The picture, its frames and its
// preview are taken only when both succeed; on failure the earlier picture
// stays, with the frames that Create builds from.
EMSCRIPTEN_KEEPALIVE int tamarell_load(const char* name, int chosen, const char* targetWord, const char* fitWord,
                                       const char* ditherWord, const char* framesWord, const char* backgroundWord,
                                       int cropX, int cropY, int cropWidth, int cropHeight)
{
    const int result = Guarded([&] {
        LoadedFile loaded = LoadWithWords(name, chosen, targetWord, fitWord, ditherWord, framesWord,
                                          backgroundWord, {cropX, cropY, cropWidth, cropHeight});
        RgbaPicture overview = OverviewOf(loaded.picture, kOverviewSide);
        Session& s = session();
        s.picture = std::move(loaded.picture);
        s.settings = loaded.settings;
        s.rendered = std::move(loaded.rendered);
        s.overview = std::move(overview);
    }, name);
    DropFile();
    return result;
}

// A first look at a large file while the browser decodes it whole: the file
// given, with the smaller pixels the browser made of its parts for this,
// loaded and rendered as tamarell_load does, but for the preview only
// (tamarell_sketch_preview, tamarell_sketch_shown): the session's picture
// stays, and the file stays given for its load.
EMSCRIPTEN_KEEPALIVE int tamarell_sketch(const char* name, int chosen, const char* targetWord, const char* fitWord,
                                         const char* ditherWord, const char* framesWord, const char* backgroundWord)
{
    return Guarded([&] {
        session().sketch =
            LoadWithWords(name, chosen, targetWord, fitWord, ditherWord, framesWord, backgroundWord, {}).rendered;
    }, name);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_sketch_preview() { return session().sketch.preview.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_sketch_shown() { return session().sketch.shown.data(); }
// The size of the screen the first look was rendered for.
EMSCRIPTEN_KEEPALIVE int tamarell_sketch_width() { return session().sketch.screen->width; }
EMSCRIPTEN_KEEPALIVE int tamarell_sketch_height() { return session().sketch.screen->height; }

// Renders the picture for a target, fit, dither, number of frames and
// background (the choices' words; "#rrggbb" or empty for the fit's own) and
// a crop (the part of the picture the fit places, as --crop takes it; a
// width of 0 for the whole picture), counted in the picture mirrored (when
// `mirrored` is 1) and then turned clockwise by `quarterTurns` quarters, as
// --mirror and --rotate turn it: the frames Create builds from, and the
// preview of what the DS shows with that target.
EMSCRIPTEN_KEEPALIVE int tamarell_render(const char* targetWord, const char* fitWord, const char* ditherWord,
                                          const char* framesWord, const char* backgroundWord, int cropX, int cropY,
                                          int cropWidth, int cropHeight, int quarterTurns, int mirrored)
{
    return Guarded([&] {
        BorderSettings settings = SettingsFor(targetWord, fitWord, ditherWord, framesWord, backgroundWord,
                                              {cropX, cropY, cropWidth, cropHeight});
        settings.turn = PictureTurn{quarterTurns & 3, mirrored != 0};
        CheckRequest(settings);
        session().rendered = Render(session().picture, settings);
        session().settings = settings;
    });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_preview() { return session().rendered.preview.data(); }
// The fitted picture of the last render, before its colours were cut to
// the DS's (for the cartridge as the window takes it, what the DS shows).
// The same without the preview's mark on the game's area.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_shown() { return session().rendered.shown.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_fitted() { return session().rendered.fitted.data(); }
// The size of the screen of the last render (its target's): the size of
// each of the three pictures above.
EMSCRIPTEN_KEEPALIVE int tamarell_rendered_width() { return session().rendered.screen->width; }
EMSCRIPTEN_KEEPALIVE int tamarell_rendered_height() { return session().rendered.screen->height; }

// The fit and the dither of the last render, as their words.
EMSCRIPTEN_KEEPALIVE const char* tamarell_fit()
{
    return FitWord(session().settings.fit.value_or(FitChoices().front().value));
}
EMSCRIPTEN_KEEPALIVE const char* tamarell_dither()
{
    return DitherWord(session().settings.dither.value_or(DitherChoices().front().value));
}

// The part of a picture of width x height pixels (the picture's, as it is
// turned) each fit shows without a crop on the screen of the target named
// `targetWord`, as JSON: {FIT: {x, y, width, height}} in those pixels
// (VisiblePartOf).
EMSCRIPTEN_KEEPALIVE const char* tamarell_visible_parts(int width, int height, const char* targetWord)
{
    static std::string parts;
    parts = VisiblePartsJson(width, height, ScreenNamed(targetWord));
    return parts.c_str();
}

// The crop (x, y, width, height, in the session's picture turned by
// `quarterTurns` and `mirrored` as tamarell_render takes them) framed for
// the screen of the target `fromWord`, as the target `toWord` takes it when
// one run makes both (CropForScreen: its centre and height kept for a
// screen of another shape), as JSON {x, y, width, height}; null when a
// word names no target.
EMSCRIPTEN_KEEPALIVE const char* tamarell_crop_for_screen(const char* fromWord, const char* toWord, int cropX,
                                                          int cropY, int cropWidth, int cropHeight, int quarterTurns,
                                                          int mirrored)
{
    static std::string crop;
    const int result = Guarded([&] {
        const PictureTurn turn{quarterTurns & 3, mirrored != 0};
        const TPicture& picture = session().picture;
        crop = AreaJson(CropForScreen({cropX, cropY, cropWidth, cropHeight}, ScreenNamed(fromWord),
                                      ScreenNamed(toWord), turn.TurnedWidth(picture.Width(), picture.Height()),
                                      turn.TurnedHeight(picture.Width(), picture.Height())));
    });
    return result == 0 ? crop.c_str() : nullptr;
}

// The words after "tamarell-cli" of the command line that makes the file
// of these settings (as tamarell_render takes them, the turn too) from the
// picture file `name` ("" for the sample frame, which needs none), as a
// JSON list; with `loadersWords` (loaders' words, with commas) for those
// loaders instead of the target, written on the card `sdRoot` where it is
// not empty, with the menu theme `theme` where that is not.
EMSCRIPTEN_KEEPALIVE const char* tamarell_command_line(const char* name, const char* targetWord,
                                                       const char* fitWord, const char* ditherWord,
                                                       const char* framesWord, const char* backgroundWord, int cropX,
                                                       int cropY, int cropWidth, int cropHeight, int quarterTurns,
                                                       int mirrored, const char* loadersWords, const char* sdRoot,
                                                       const char* theme)
{
    static std::string words;
    const int result = Guarded([&] {
        BorderSettings settings = SettingsFor(targetWord, fitWord, ditherWord, framesWord, backgroundWord,
                                              {cropX, cropY, cropWidth, cropHeight});
        settings.turn = PictureTurn{quarterTurns & 3, mirrored != 0};
        if (*sdRoot)
            settings.sdRoot = std::filesystem::path(sdRoot);
        if (*theme)
            settings.theme = theme;
        BorderRequest request = RequestFor(settings, *name ? std::optional<std::string>(name) : std::nullopt);
        if (*loadersWords) {
            request.loaders.clear();
            std::string_view list = loadersWords;
            while (!list.empty()) {
                const std::size_t comma = std::min(list.find(','), list.size());
                request.loaders.push_back(TargetNamed(std::string(list.substr(0, comma)).c_str()).loader);
                list.remove_prefix(std::min(comma + 1, list.size()));
            }
        }
        words = WordsJson(CommandLineWords(request));
    });
    return result == 0 ? words.c_str() : nullptr;
}

// The picture's size once it stands upright: what a crop is counted in.
EMSCRIPTEN_KEEPALIVE int tamarell_picture_width() { return session().picture.Width(); }
EMSCRIPTEN_KEEPALIVE int tamarell_picture_height() { return session().picture.Height(); }

// The whole picture, shrunk to at most 1024 pixels a side: RGBA.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_overview() { return session().overview.rgba.data(); }
EMSCRIPTEN_KEEPALIVE int tamarell_overview_width() { return session().overview.width; }
EMSCRIPTEN_KEEPALIVE int tamarell_overview_height() { return session().overview.height; }

// Makes the file of the last render, for the target it was rendered for:
// "cartridge" (border.ds.gba, from the template and loader built into the
// page) or a loader's name (its own border file). Refuses another target.
EMSCRIPTEN_KEEPALIVE int tamarell_create(const char* targetWord)
{
    return Guarded([&] {
        Session& s = session();
        if (TargetNamed(targetWord).loader != s.rendered.border.target)
            throw Exception("The picture was not rendered for " + std::string(targetWord) + ": render it first");
        BorderFile file = ShownBorderFile(s.rendered.border, std::span(kWebTemplate, kWebTemplate_size),
                                          std::span(kWebLoader, kWebLoader_size));
        s.result = std::move(file.bytes);
        s.resultName = std::move(file.name);
    });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_result() { return session().result.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t tamarell_result_size() { return session().result.size(); }
EMSCRIPTEN_KEEPALIVE const char* tamarell_result_name() { return session().resultName.c_str(); }

// What each loader makes of the file given (tamarell_open_file) as a border
// file, as tamarell-cli --check says it.
EMSCRIPTEN_KEEPALIVE int tamarell_check(const char* name)
{
    const int result = Guarded([&] {
        Session& s = session();
        const BorderFileVerdict verdict = JudgeBorderFile(name, s.file, s.browser.Decoders());
        s.report = verdict.report;
        s.checkedCartridge = verdict.cartridgeImage;
    }, name);
    DropFile();
    return result;
}

// Whether the file tamarell_check last checked is a GBA cartridge image,
// which the page then says how to make a border instead of.
EMSCRIPTEN_KEEPALIVE int tamarell_checked_cartridge() { return session().checkedCartridge ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE const char* tamarell_report() { return session().report.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* tamarell_message() { return session().message.c_str(); }
// The last failure's refusal, as JSON: {rule, loader, target, name, path,
// folder, choices}, the rule a RefusalRule's name, loader and target (the
// program and its word) null where the rule names none, path and folder as
// messages name them ("" for none), choices a list; null when the last
// failure was no refusal.
EMSCRIPTEN_KEEPALIVE const char* tamarell_refusal() { return session().refusal.c_str(); }

// What the page copies from a card before the core reads it, as JSON:
// WhatCardReadersRead's lists (listedFolders, listedWithSubfolders,
// settingsFiles, settingsFolders, each below the card's root, "" the root),
// the largest settings file read (maxSettingsBytes), the most entries of a
// folder and games copied (maxFolderEntries, maxGames), the bytes of a ROM
// copied (romHeaderBytes); which folders and files hold the games,
// tamarell_card_holds_games says.
EMSCRIPTEN_KEEPALIVE const char* tamarell_card_reading()
{
    static const std::string reading = CardReadingJson();
    return reading.c_str();
}

// Whether the page copies an entry of the card for its games, as
// FindGameRoms walks a card: 1 for a folder (`folder` 1) it looks into, the
// folder named `name` inside one `depth` below the card's root (0: the
// root), and for a file (`folder` 0) it lists; else 0.
EMSCRIPTEN_KEEPALIVE int tamarell_card_holds_games(const char* name, int folder, int depth)
{
    return folder ? IsFolderSearchedForGames(name, depth) : IsGameRomName(name);
}

// Whether the page copies the file `name` of one of the card's settings
// folders (tamarell_card_reading's settingsFolders): 1 when the card's
// readers read it, else 0.
EMSCRIPTEN_KEEPALIVE int tamarell_card_holds_settings(const char* name) { return IsGameSettingsFileName(name); }

// Starts a new copy of a card whose folder is called `name` (a name that
// cannot be a folder's is called "SD card"), the copy before it gone.
EMSCRIPTEN_KEEPALIVE int tamarell_card_begin(const char* name)
{
    return Guarded([&] {
        BeginCardCopy(name);
    });
}

// Copies a folder of the card (a path below its root, "/" between names),
// and a file with its first bytes (all that the core reads of it).
EMSCRIPTEN_KEEPALIVE int tamarell_card_folder(const char* path)
{
    return Guarded([&] { CopyCardFolder(path); });
}

EMSCRIPTEN_KEEPALIVE int tamarell_card_file_copy(const char* path, const std::uint8_t* bytes, std::size_t size)
{
    return Guarded([&] { CopyCardFile(path, std::span<const std::uint8_t>(bytes, bytes ? size : 0)); });
}

// Refuses a settings file of `size` bytes as the core refuses it when it
// reads the card: the page does not copy one over kMaxSettingsFileBytes.
EMSCRIPTEN_KEEPALIVE int tamarell_card_check_settings_size(const char* path, double size)
{
    return Guarded([&] {
        CheckWholeFileSize(OnCopy(path), static_cast<std::uint64_t>(size), kMaxSettingsFileBytes);
    });
}

// What is on the copied card, as JSON in tamarell_report(): {"loaders":
// [{loader, foundBy}], "games": [{path, code, problem}]}, the games' paths
// below the card's root, a code null with its problem for a ROM without one.
// Fails as --sd-root does on a card without any loader.
EMSCRIPTEN_KEEPALIVE int tamarell_card_scan()
{
    return Guarded([&] {
        const std::vector<LoaderOnCard> found = FindLoadersOnCard(CardRoot());
        if (found.empty())
            throw ERefused({RefusalRule::NoLoaderOnCard, nullptr, WhatLoadersLeave(), CardRoot()});
        session().report = CardScanJson(found, FindGameRoms(CardRoot()));
    });
}

// Writes the border of every loader on the copied card from the picture with
// the last render's settings, as `tamarell-cli --sd-root CARD PICTURE` does,
// or with `games` (paths below the card's root, one a line) each game's, as
// --game does for each. JSON in tamarell_report(): {"loaders": [{loader,
// foundBy, files, replaced, keepsNoBorderPerGame, turnedOff}], what became
// of each (the files as messages name them; whether any replaced a file;
// the setting that turns its border off, or null), "written": the files
// written, below the card's root}.
EMSCRIPTEN_KEEPALIVE int tamarell_card_write(const char* games)
{
    return Guarded([&] {
        BorderRequest request = RequestFor(session().settings);
        request.loaders.clear();
        request.settings.sdRoot = CardRoot();
        request.settings.theme.reset();
        request.picture = &session().picture;
        request.settings.games = OnCopyLines(games);
        // The page framed the crop on the screen it shows: the loaders on
        // that screen take it as it is, whichever the card holds first.
        request.cropScreen = &ScreenOf(session().settings);
        session().report = CardWriteJson(RunBorderRequest(request));
    });
}

// A file of the copied card (a path below its root), into tamarell_result().
EMSCRIPTEN_KEEPALIVE int tamarell_card_file(const char* path)
{
    return Guarded([&] {
        session().result = ReadWholeFile(OnCopy(path), kMaxBorderFileBytes);
        session().resultName = std::filesystem::path(path).filename().string();
    });
}

// The photograph the window shows under its buttons.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_lcd_games() { return kWebLcdGames; }
EMSCRIPTEN_KEEPALIVE std::size_t tamarell_lcd_games_size() { return kWebLcdGames_size; }

}  // extern "C"
