// The web edition's calls, made by the page (web/page.js) on one session:
// a picture, the border job's settings and the frames made from them, and
// the last result. The page passes the choices' words (from
// tamarell_choices()); the job does the work. Each call returns 0 when it worked and 1 when it failed;
// tamarell_message() then holds the error's text exactly as tamarell-cli
// prints it. Pointers handed back stay valid until the next call that
// changes what they point to.
#include "card/BorderRun.h"
#include "cli/Words.h"
#include "card/GameLibrary.h"
#include "job/BorderJob.h"
#include "job/BorderRequest.h"
#include "files/Exception.h"
#include "files/FatNames.h"
#include "files/FileRoutines.h"
#include "pictures/ExifOrientation.h"
#include "pictures/Picture.h"
#include "pictures/SampleFrame.h"
#include "pictures/browser/BrowserCodecs.h"
#include "pictures/PictureKinds.h"
#include "pictures/metafile/Rasterizer.h"
#include "raster/Preview.h"
#include "targets/LoaderTargets.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <vector>

extern const unsigned char kWebTemplate[];
extern const std::size_t kWebTemplate_size;
extern const unsigned char kWebLoader[];
extern const std::size_t kWebLoader_size;
extern const unsigned char kWebLcdGames[];
extern const std::size_t kWebLcdGames_size;

namespace {

using namespace tamarell;

constexpr std::size_t kRgbaBytes = 4;

// The longest side of the picture's overview: enough for the page to draw
// the framing from while the picture is dragged, small enough to redraw at
// once.
constexpr int kOverviewSide = 1024;

// A picture made ready for the console: the frames Create builds from, the
// preview of what the DS shows and the fitted picture before its colours
// were cut to the DS's.
struct Rendered {
    BorderFrames made;
    std::vector<std::uint8_t> preview;  // RGBA, kRasterWidth x kRasterHeight
    std::vector<std::uint8_t> shown;    // the same, the game's area unmarked
    std::vector<std::uint8_t> fitted;   // the same
};

// The whole picture shrunk by a whole factor (each pixel the average of a
// square of them), its longest side at most kOverviewSide: RGBA.
struct Overview {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

struct Session {
    // The file the page gave last, and what the browser made of its parts.
    Bytes file;
    BrowserPictures browser;
    TPicture picture;
    BorderSettings settings;
    Rendered rendered;
    Rendered sketch;  // of the file being loaded, from the browser's smaller pixels
    Overview overview;
    Bytes result;
    std::string resultName;
    std::string report;
    std::string message;
};

Session& session()
{
    static Session current;
    return current;
}

// The page's words for a refusal: the command line's, but for a card
// without a loader, where the page has its own way out.
// (The page's own table of refusals replaces the command line's here.)
std::string RefusedText(const Refusal& refusal);

// Runs `work`; a failure leaves the session as it was, but for its message.
template <typename Work>
int Guarded(Work work)
{
    try {
        work();
        return 0;
    } catch (const std::bad_alloc&) {
        session().message = ErrorLine("Out of memory");
    } catch (const ERefused& refused) {
        session().message = ErrorLine(RefusedText(refused.refusal()));
    } catch (const std::exception& error) {
        session().message = ErrorLine(TextWithReason(error));
    }
    return 1;
}

// The file the page gave is read once: dropped after its load or check.
void DropFile()
{
    session().browser = {};
    session().file = Bytes();
}

// The settings the page's words choose. The page always converts: with fit
// "none" a picture is taken as is, as --fit none takes it. An empty
// background word leaves the fit's own.
BorderSettings SettingsFor(const char* targetWord, const char* fitWord, const char* ditherWord,
                           const char* framesWord, const char* backgroundWord, const PictureArea& crop)
{
    BorderSettings settings;
    const BorderTarget* target = BorderTargetNamed(targetWord);
    if (!target)
        throw Exception("Unknown target " + std::string(targetWord));
    settings.target = target->loader;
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
    // A crop of no width is no crop: the whole picture.
    if (crop.width != 0)
        settings.crop = crop;
    if (const std::optional<Refusal> problem = SettingsProblem(settings))
        throw ERefused(*problem);
    return settings;
}

std::vector<std::uint8_t> Rgba(const RgbPicture& picture)
{
    std::vector<std::uint8_t> rgba;
    rgba.reserve(picture.rgb.size() / 3 * kRgbaBytes);
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3)
        rgba.insert(rgba.end(), {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2], 0xFF});
    return rgba;
}

std::vector<std::uint8_t> Rgba(const ScreenPicture& screen)
{
    std::vector<std::uint8_t> rgba;
    rgba.reserve(screen.size() * kRgbaBytes);
    for (const TColor colour : screen)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                                 static_cast<std::uint8_t>(colour >> 16), 0xFF});
    return rgba;
}

Rendered Render(const TPicture& picture, const BorderSettings& settings)
{
    Rendered rendered;
    rendered.made = RenderBorder(picture, settings);
    // What the DS shows: for a loader, its file as the loader shows it.
    const std::vector<BorderRaster> frames =
        settings.target ? ShownFrames(BorderForLoader(*settings.target, rendered.made)) : rendered.made.frames;
    rendered.preview = Rgba(MakeBorderPreview(frames, 1));
    rendered.shown = Rgba(MakeBorderPreview(frames, 1, false));
    rendered.fitted = rendered.made.screen ? Rgba(*rendered.made.screen) : rendered.shown;
    return rendered;
}

Overview Shrunk(const TPixelGraphic& picture, bool withAlpha)
{
    Overview overview;
    const int side = std::max(picture.Width(), picture.Height());
    const int factor = std::max(1, (side + kOverviewSide - 1) / kOverviewSide);
    overview.width = std::max(1, picture.Width() / factor);
    overview.height = std::max(1, picture.Height() / factor);
    overview.rgba.reserve(static_cast<std::size_t>(overview.width) * overview.height * kRgbaBytes);
    const int across = std::min(factor, picture.Width()), down = std::min(factor, picture.Height());
    for (int y = 0; y < overview.height; ++y) {
        for (int x = 0; x < overview.width; ++x) {
            unsigned sum[4] = {};
            for (int j = 0; j < down; ++j) {
                const std::uint32_t* line = picture.ScanLine(y * down + j) + static_cast<std::ptrdiff_t>(x) * across;
                for (int i = 0; i < across; ++i) {
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (line[i] >> (8 * c)) & 0xFF;
                }
            }
            const unsigned count = static_cast<unsigned>(across * down);
            for (int c = 0; c < 3; ++c)
                overview.rgba.push_back(static_cast<std::uint8_t>(sum[c] / count));
            overview.rgba.push_back(withAlpha ? static_cast<std::uint8_t>(sum[3] / count) : 0xFF);
        }
    }
    return overview;
}

// The overview of any kind of picture; a metafile is drawn at its own size.
Overview OverviewOf(const TPicture& picture)
{
    const TGraphic* graphic = picture.Graphic();
    if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0)
        return {};
    switch (graphic->Kind()) {
    case TGraphicKind::Bitmap:
    case TGraphicKind::Jpeg:
        return Shrunk(static_cast<const TPixelGraphic&>(*graphic), false);
    case TGraphicKind::Png:
    case TGraphicKind::Icon:
        return Shrunk(static_cast<const TPixelGraphic&>(*graphic), true);
    case TGraphicKind::Metafile: {
        const auto& metafile = static_cast<const TMetafile&>(*graphic);
        return Shrunk(RenderMetafile(metafile, metafile.Width(), metafile.Height()), false);
    }
    case TGraphicKind::PngRows:
        return Shrunk(*DecodeAllRows(static_cast<const TRowsGraphic&>(*graphic)), true);
    }
    return {};
}

// A JSON string, for the few texts tamarell_choices() gives: our own words,
// escaped all the same.
std::string Quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

// "#rrggbb", as a colour input holds a colour.
std::string HexColour(TColor colour)
{
    constexpr unsigned kByte = 0xFF;
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & kByte, colour >> 8 & kByte, colour >> 16 & kByte);
    return text;
}

std::string JsonList(const std::vector<std::string>& items)
{
    std::string list = "[";
    for (const std::string& item : items)
        list += (list.size() > 1 ? "," : "") + item;
    return list + "]";
}

// A choice's word, label and what it does (empty for a list that does not
// say); `more` adds fields of its own.
template <typename Row, typename More>
std::string ChoiceList(std::span<const Row> rows, More more)
{
    std::vector<std::string> items;
    for (const Row& row : rows) {
        std::string about;
        if constexpr (requires { row.about; })
            about = row.about;
        items.push_back("{\"word\":" + Quoted(row.word) + ",\"label\":" + Quoted(row.label) +
                        ",\"about\":" + Quoted(about) + more(row) + "}");
    }
    return JsonList(items);
}

// Whether the job's rules allow `frames` with the cartridge and no dither
// only: the page then keeps Make and Dither at their first choices, which
// are those.
bool FixesTargetAndDither(int frames) { return FramesFixTargetAndDither(frames); }

// The page's framing and enlarged screen are the DS's, so it offers the
// targets of that screen; open_agb_firm's 3DS border is tamarell-cli's
// until they take the target's screen.
bool OnThePagesScreen(const LoaderTarget* target) { return !target || *target->screen == kDsScreen; }

std::vector<BorderTarget> PageTargets()
{
    std::vector<BorderTarget> targets;
    for (const BorderTarget& target : BorderTargets()) {
        if (OnThePagesScreen(target.loader))
            targets.push_back(target);
    }
    return targets;
}

// Each target with what it is for and where its file goes.
std::string TargetFields(const BorderTarget& target)
{
    const TargetPlacement placement = PlacementOf(target);
    std::vector<std::string> steps;
    for (const std::string& step : placement.steps)
        steps.push_back(Quoted(step));
    return ",\"setup\":" + Quoted(target.setup) + ",\"file\":" + Quoted(placement.file) +
           ",\"folder\":" + Quoted(placement.folder) + ",\"putIt\":" + Quoted(placement.putIt) +
           ",\"perGame\":" + Quoted(placement.perGame) + ",\"steps\":" + JsonList(steps);
}

std::string ChoicesJson()
{
    std::vector<std::string> kinds;
    for (const PictureKind& kind : PictureKinds()) {
        for (const std::string_view extension : kind.Extensions())
            kinds.push_back("{\"extension\":" + Quoted(extension) +
                            ",\"browserDecodes\":" + (kind.inBrowser == InBrowser::Browser ? "true" : "false") +
                            ",\"browserReads\":" + (kind.inBrowser == InBrowser::Unreadable ? "false" : "true") +
                            "}");
    }
    const auto nothing = [](const auto&) { return std::string(); };
    const std::vector<BorderTarget> targets = PageTargets();
    return "{\"targets\":" + ChoiceList(std::span<const BorderTarget>(targets), TargetFields) +
           ",\"fits\":" + ChoiceList(FitChoices(), [](const FitChoice& row) {
               return ",\"background\":" + Quoted(HexColour(DefaultBackground(row.value)));
           }) +
           ",\"dithers\":" + ChoiceList(DitherChoices(), nothing) +
           ",\"frames\":" + ChoiceList(FramesChoices(), [](const FramesChoice& row) {
               return std::string(",\"fixesTargetAndDither\":") + (FixesTargetAndDither(row.value) ? "true" : "false");
           }) +
           ",\"pictureKinds\":" + JsonList(kinds) + ",\"screen\":{\"width\":" + std::to_string(kRasterWidth) +
           ",\"height\":" + std::to_string(kRasterHeight) + "}}";
}

// Where each loader's default border goes on an SD card, below its root,
// as tamarell-cli --sd-root writes it on a card whose settings choose
// nothing: [{word, loader, path, needsTheme}]. A loader that keeps its
// border in a menu theme's folder has the path for `theme`, or null while
// `theme` is not one folder's name.
std::string CardFilesJson(std::string_view theme)
{
    const bool themeNamed = !theme.empty() && theme != "." && theme != ".." &&
                            theme.find_first_of("/\\") == std::string_view::npos;
    CardChoices card;
    card.theme = theme;
    std::string list = "[";
    for (const LoaderTarget& target : LoaderTargets()) {
        if (!OnThePagesScreen(&target))
            continue;
        const bool needsTheme = NeedsTheme(target);
        const std::string path =
            needsTheme && !themeNamed ? "null"
                                      : Quoted(LoaderFilePath(target, std::nullopt, std::filesystem::path(), card)
                                                   .generic_string());
        list += (list.size() > 1 ? "," : "") + std::string("{\"word\":") + Quoted(target.name) +
                ",\"loader\":" + Quoted(target.loader) + ",\"path\":" + path +
                ",\"needsTheme\":" + (needsTheme ? "true" : "false") + "}";
    }
    return list + "]";
}

// ---- An SD card, copied for the core to read ---------------------------------------
//
// The page reaches the folder the user picks only from script, a file at a
// time and never at once, so it copies into the module's own file system
// what the card's readers look at (WhatCardReadersRead, FindGameRoms'
// folders and the first bytes of each ROM); the core then runs on that copy
// as the command line's --sd-root runs on the card, and the page puts the
// files it wrote onto the card.

// Where the copy is made; the card's folder is below it under its own name,
// so that messages name the card as `tamarell-cli --sd-root NAME` does.
constexpr std::string_view kCardCopies = "/card-copies";
// What the page copies at most: the entries of one folder, the games (a
// library of thousands is large), and the bytes of each ROM (its header,
// all that ReadGameRom reads).
constexpr std::size_t kMaxCardFolderEntries = 10000;
constexpr std::size_t kMaxCardGames = 10000;
constexpr std::size_t kCardRomHeaderBytes = 0xC0;
constexpr std::string_view kUnnamedCard = "SD card";
// The page's way out of a card without a loader, where the command line
// says to name one with --target.
constexpr std::string_view kNoLoaderWayOut =
    "; pick the card's own folder (its root), or download the borders for SD card and unpack them there";

std::string RefusedText(const Refusal& refusal)
{
    if (refusal.rule == RefusalRule::NoLoaderOnCard)
        return "No loader was found on the card " + DisplayName(refusal.path) + " (looked for " + refusal.name + ")" +
               std::string(kNoLoaderWayOut);
    return cli::RefusalText(refusal);
}

// A path below the card's root that the page names, each part checked.
std::filesystem::path BelowCard(std::string_view path)
{
    std::filesystem::path below;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t to = std::min(path.find('/', from), path.size());
        const std::string_view part = path.substr(from, to - from);
        if (!IsNameOnCard(part))
            throw Exception("'" + std::string(path) + "' is not a path on the card");
        below /= std::string(part);
        from = to + 1;
    }
    return below;
}

struct CardCopy {
    std::string name;  // the card's folder, below kCardCopies
};

CardCopy& cardCopy()
{
    static CardCopy copy;
    return copy;
}

std::filesystem::path CardRoot() { return cardCopy().name; }

std::string StringList(const std::vector<std::string>& items)
{
    std::vector<std::string> quoted;
    for (const std::string& item : items)
        quoted.push_back(Quoted(item));
    return JsonList(quoted);
}

std::string CardReadingJson()
{
    const CardReading reading = WhatCardReadersRead();
    return "{\"listedFolders\":" + StringList(reading.listedFolders) +
           ",\"listedWithSubfolders\":" + StringList(reading.listedWithSubfolders) +
           ",\"settingsFiles\":" + StringList(reading.settingsFiles) +
           ",\"settingsFolders\":" + StringList(reading.settingsFolders) +
           ",\"maxSettingsBytes\":" + std::to_string(kMaxSettingsFileBytes) +
           ",\"maxFolderEntries\":" + std::to_string(kMaxCardFolderEntries) +
           ",\"maxGames\":" + std::to_string(kMaxCardGames) +
           ",\"romHeaderBytes\":" + std::to_string(kCardRomHeaderBytes) +
           ",\"romFolderDepth\":" + std::to_string(kMaxRomFolderDepth) + "}";
}

// The path below the card's root of a file the core names.
std::string OnCard(const std::filesystem::path& file)
{
    return file.lexically_relative(CardRoot()).generic_string();
}

// The file given (tamarell_open_file) loaded as a picture with the browser's
// pixels for its parts, as the command line loads one (its kind told by its
// bytes), and rendered for the settings the words choose, with the fit
// `largeFitWord` instead for a picture larger than the screen (empty:
// `fitWord` always).
struct LoadedFile {
    TPicture picture;
    BorderSettings settings;
    Rendered rendered;
};
LoadedFile LoadFile(const char* name, const char* largeFitWord, const char* targetWord, const char* fitWord,
                    const char* ditherWord, const char* framesWord, const char* backgroundWord,
                    const PictureArea& crop)
{
    Session& s = session();
    LoadedFile loaded;
    loaded.settings = SettingsFor(targetWord, fitWord, ditherWord, framesWord, backgroundWord, crop);
    loaded.picture.LoadFromBytesByContent(name, s.file, std::nullopt, s.browser.Decoders());
    if (*largeFitWord && (loaded.picture.Width() > kRasterWidth || loaded.picture.Height() > kRasterHeight))
        loaded.settings = SettingsFor(targetWord, largeFitWord, ditherWord, framesWord, backgroundWord, crop);
    loaded.rendered = Render(loaded.picture, loaded.settings);
    return loaded;
}

}  // namespace

extern "C" {

// Starts with the sample frame, as the window does.
EMSCRIPTEN_KEEPALIVE int tamarell_start()
{
    return Guarded([] {
        session().picture.LoadFromBytes("bmp", SampleFrameBmp(), session().browser.Decoders());
        session().overview = OverviewOf(session().picture);
    });
}

// Room for a file of `size` bytes, which the page then copies to
// tamarell_file(): the picture to load or the border to check. What the
// browser made of the last file's parts is dropped.
EMSCRIPTEN_KEEPALIVE int tamarell_open_file(std::size_t size)
{
    return Guarded([&] {
        Session& s = session();
        s.browser = {};
        s.file.clear();
        s.file.resize(size);
    });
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
    const Bytes& file = session().file;
    std::vector<std::string> items;
    for (const std::span<const std::uint8_t> part : PicturesForBrowser(file, name)) {
        const ShownSize shown = JpegShownSize(part).value_or(ShownSize{});
        items.push_back("[" + std::to_string(part.data() - file.data()) + "," + std::to_string(part.size()) + "," +
                        std::to_string(shown.width) + "," + std::to_string(shown.height) + "]");
    }
    parts = JsonList(items);
    return parts.c_str();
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
// the setup it is for, its file's name, the folder it goes into on the SD
// card (empty for the cartridge), that as a sentence (putIt), how to make
// one game's border (perGame, or empty) and the five steps; a fit its
// background colour ("#rrggbb"); a frame count whether it keeps Make and
// Dither at their first choices (fixesTargetAndDither). Then the picture
// kinds (each {extension, browserDecodes, browserReads}: whether the page
// decodes its files and hands the pixels over, and whether this edition
// reads it at all) and the screen's size.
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

// Loads and renders the file given (LoadFile). The picture, its frames and
// its preview are taken only when both succeed; on failure the earlier
// picture stays, with the frames that Create builds from.
EMSCRIPTEN_KEEPALIVE int tamarell_load(const char* name, const char* largeFitWord, const char* targetWord,
                                       const char* fitWord, const char* ditherWord, const char* framesWord,
                                       const char* backgroundWord, int cropX, int cropY, int cropWidth,
                                       int cropHeight)
{
    const int result = Guarded([&] {
        LoadedFile loaded = LoadFile(name, largeFitWord, targetWord, fitWord, ditherWord, framesWord,
                                     backgroundWord, {cropX, cropY, cropWidth, cropHeight});
        Overview overview = OverviewOf(loaded.picture);
        Session& s = session();
        s.picture = std::move(loaded.picture);
        s.settings = loaded.settings;
        s.rendered = std::move(loaded.rendered);
        s.overview = std::move(overview);
    });
    DropFile();
    return result;
}

// A first look at a large file while the browser decodes it whole: the file
// given, with the smaller pixels the browser made of its parts for this,
// loaded and rendered as tamarell_load does, but for the preview only
// (tamarell_sketch_preview, tamarell_sketch_shown): the session's picture
// stays, and the file stays given for its load.
EMSCRIPTEN_KEEPALIVE int tamarell_sketch(const char* name, const char* largeFitWord, const char* targetWord,
                                         const char* fitWord, const char* ditherWord, const char* framesWord,
                                         const char* backgroundWord)
{
    return Guarded([&] {
        session().sketch = LoadFile(name, largeFitWord, targetWord, fitWord, ditherWord, framesWord,
                                    backgroundWord, {})
                               .rendered;
    });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_sketch_preview() { return session().sketch.preview.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_sketch_shown() { return session().sketch.shown.data(); }

// Renders the picture for a target, fit, dither, number of frames and
// background (the choices' words; "#rrggbb" or empty for the fit's own) and
// a crop (the part of the picture the fit places, as --crop takes it; a
// width of 0 for the whole picture): the frames Create builds from, and the
// preview of what the DS shows with that target.
EMSCRIPTEN_KEEPALIVE int tamarell_render(const char* targetWord, const char* fitWord, const char* ditherWord,
                                          const char* framesWord, const char* backgroundWord, int cropX, int cropY,
                                          int cropWidth, int cropHeight)
{
    return Guarded([&] {
        const BorderSettings settings = SettingsFor(targetWord, fitWord, ditherWord, framesWord, backgroundWord,
                                                    {cropX, cropY, cropWidth, cropHeight});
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

// The picture's size once it stands upright: what a crop is counted in.
EMSCRIPTEN_KEEPALIVE int tamarell_picture_width() { return session().picture.Width(); }
EMSCRIPTEN_KEEPALIVE int tamarell_picture_height() { return session().picture.Height(); }

// The whole picture, shrunk to at most 1024 pixels a side: RGBA.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_overview() { return session().overview.rgba.data(); }
EMSCRIPTEN_KEEPALIVE int tamarell_overview_width() { return session().overview.width; }
EMSCRIPTEN_KEEPALIVE int tamarell_overview_height() { return session().overview.height; }

// Makes the file for `target`: "cartridge" (border.ds.gba, from the template
// and loader built into the page) or a loader's name (its own border file).
EMSCRIPTEN_KEEPALIVE int tamarell_create(const char* targetWord)
{
    return Guarded([&] {
        Session& s = session();
        const BorderTarget* target = BorderTargetNamed(targetWord);
        if (!target)
            throw Exception("Unknown target " + std::string(targetWord));
        BorderSettings settings = s.settings;
        settings.target = target->loader;
        if (const std::optional<Refusal> problem = SettingsProblem(settings))
            throw ERefused(*problem);
        BorderFile file = MakeBorderFile(*target, s.rendered.made, std::span(kWebTemplate, kWebTemplate_size),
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
        s.report = JudgeBorderFile(name, s.file, s.browser.Decoders()).report;
    });
    DropFile();
    return result;
}

EMSCRIPTEN_KEEPALIVE const char* tamarell_report() { return session().report.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* tamarell_message() { return session().message.c_str(); }

// What the page copies from a card before the core reads it, as JSON:
// WhatCardReadersRead's lists (listedFolders, listedWithSubfolders,
// settingsFiles, settingsFolders, each below the card's root, "" the root),
// the largest settings file read (maxSettingsBytes), the most entries of a
// folder and games copied (maxFolderEntries, maxGames), the bytes of a ROM
// copied (romHeaderBytes) and how deep below the root games are looked for
// (romFolderDepth, FindGameRoms' rules).
EMSCRIPTEN_KEEPALIVE const char* tamarell_card_reading()
{
    static const std::string reading = CardReadingJson();
    return reading.c_str();
}

// Starts a new copy of a card whose folder is called `name` (a name that
// cannot be a folder's is called "SD card"), the copy before it gone.
EMSCRIPTEN_KEEPALIVE int tamarell_card_begin(const char* name)
{
    return Guarded([&] {
        // A folder the module is in cannot be removed.
        std::filesystem::current_path("/");
        std::filesystem::remove_all(kCardCopies);
        std::filesystem::create_directories(kCardCopies);
        std::filesystem::current_path(kCardCopies);
        cardCopy().name = IsNameOnCard(name) ? name : kUnnamedCard;
        std::filesystem::create_directory(CardRoot());
    });
}

// Copies a folder of the card (a path below its root, "/" between names),
// and a file with its first bytes (all that the core reads of it).
EMSCRIPTEN_KEEPALIVE int tamarell_card_folder(const char* path)
{
    return Guarded([&] { std::filesystem::create_directories(CardRoot() / BelowCard(path)); });
}

EMSCRIPTEN_KEEPALIVE int tamarell_card_file_copy(const char* path, const std::uint8_t* bytes, std::size_t size)
{
    return Guarded([&] {
        const std::filesystem::path file = CardRoot() / BelowCard(path);
        std::filesystem::create_directories(file.parent_path());
        TOutputFile copy(file);
        copy.Append(std::span<const std::uint8_t>(bytes, bytes ? size : 0));
        copy.Commit();
    });
}

// Refuses a settings file of `size` bytes as the core refuses it when it
// reads the card: the page does not copy one over kMaxSettingsFileBytes.
EMSCRIPTEN_KEEPALIVE int tamarell_card_check_settings_size(const char* path, double size)
{
    return Guarded([&] {
        CheckWholeFileSize(CardRoot() / BelowCard(path), static_cast<std::uint64_t>(size), kMaxSettingsFileBytes);
    });
}

// What is on the copied card, as JSON in tamarell_report(): {"loaders":
// [{loader, foundBy}], "games": [{path, code, problem}]}, the games' paths
// below the card's root, a code null with its problem for a ROM without one.
// Fails as --sd-root does on a card without any loader.
EMSCRIPTEN_KEEPALIVE int tamarell_card_scan()
{
    return Guarded([&] {
        std::vector<std::string> loaders;
        const std::vector<LoaderOnCard> found = FindLoadersOnCard(CardRoot());
        if (found.empty())
            throw ERefused({RefusalRule::NoLoaderOnCard, nullptr, WhatLoadersLeave(), CardRoot()});
        for (const LoaderOnCard& each : found)
            loaders.push_back("{\"loader\":" + Quoted(each.target->loader) +
                              ",\"foundBy\":" + Quoted("found by " + each.foundBy) + "}");
        std::vector<std::string> games;
        for (const std::filesystem::path& rom : FindGameRoms(CardRoot())) {
            const GameRom game = ReadGameRom(rom);
            games.push_back("{\"path\":" + Quoted(OnCard(rom)) +
                            ",\"code\":" + (game.code ? Quoted(*game.code) : std::string("null")) +
                            ",\"problem\":" + Quoted(game.problem) + "}");
        }
        session().report = "{\"loaders\":" + JsonList(loaders) + ",\"games\":" + JsonList(games) + "}";
    });
}

// Writes the border of every loader on the copied card from the picture with
// the last render's settings, as `tamarell-cli --sd-root CARD PICTURE` does,
// or with `games` (paths below the card's root, one a line) each game's, as
// --game does for each. JSON in tamarell_report(): {"lines": the command
// line's report, "written": the files written, below the card's root}.
EMSCRIPTEN_KEEPALIVE int tamarell_card_write(const char* games)
{
    return Guarded([&] {
        BorderRequest request;
        request.settings = session().settings;
        request.settings.target = nullptr;
        request.settings.sdRoot = CardRoot();
        request.settings.theme.reset();
        request.picture = &session().picture;
        const std::string_view list(games);
        for (std::size_t from = 0; from < list.size();) {
            const std::size_t to = std::min(list.find('\n', from), list.size());
            if (to > from)
                request.settings.games.push_back(CardRoot() / BelowCard(list.substr(from, to - from)));
            from = to + 1;
        }
        std::vector<std::string> lines;
        std::vector<std::string> written;
        RunProgress progress;
        progress.job.wrote = [&](const std::filesystem::path& file) { written.push_back(Quoted(OnCard(file))); };
        progress.loaderDone = [&](const LoaderOutcome& loader) {
            lines.push_back(Quoted(cli::LoaderLine(loader, request)));
        };
        RunBorderRequest(request, progress);
        session().report = "{\"lines\":" + JsonList(lines) + ",\"written\":" + JsonList(written) + "}";
    });
}

// A file of the copied card (a path below its root), into tamarell_result().
EMSCRIPTEN_KEEPALIVE int tamarell_card_file(const char* path)
{
    return Guarded([&] {
        session().result = ReadWholeFile(CardRoot() / BelowCard(path), kMaxBorderFileBytes);
        session().resultName = std::filesystem::path(path).filename().string();
    });
}

// The photograph the window shows under its buttons.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tamarell_lcd_games() { return kWebLcdGames; }
EMSCRIPTEN_KEEPALIVE std::size_t tamarell_lcd_games_size() { return kWebLcdGames_size; }

}  // extern "C"
