/*
 * Turns argv into an Options value, or into an exit status once the help, the version or a usage
 * error has been printed. One table, kOptions, drives it: ParseArguments builds getopt_long's
 * tables from its rows and calls the matching row's apply function on the shared Options, and
 * UsageText prints the same rows. An apply function returns nothing on success, a message on
 * failure, or an empty message when the value is missing. After the last argument the settings are
 * judged together through RequestOf and RequestProblem, so those rules do not depend on the order
 * of the options. Parsing stops at the first error.
 */
#include "cli/Options.h"

#include "cli/Words.h"
#include "files/FatNames.h"
#include "job/BorderChoices.h"
#include "raster/Preview.h"
#include "raster/Screen.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <span>
#include <string_view>
#include <system_error>

namespace tamarell::cli {
namespace {

// Applies an option's value; returns a usage error's text, or nothing.
using Apply = std::optional<std::string> (*)(Options&, const char* value);

// valueName decides whether the parser demands a value; where it is set, valueNoun must be set
// too, because the missing-value message appends it. A row with a null apply has to be caught by
// its name in ParseArguments before the call through apply.
struct OptionRow {
    const char* name;       // the long name, without "--"
    char shortName;         // 0 when there is none
    const char* valueName;  // shown in --help; nullptr for an option without a value
    const char* valueNoun;  // what a missing value is called in an error
    std::string help;
    Apply apply;            // nullptr for --help and --version, handled by the parser
};

// A file name given as "" names no file: refuse it rather than fail later.
std::optional<std::string> SetPath(std::filesystem::path& target, const char* value)
{
    // The empty string is a marker, not a message: ParseArguments replaces it with one built from
    // the row, since this function does not know which option it serves.
    if (*value == '\0')
        return std::string{};
    target = value;
    return std::nullopt;
}

// Goes through a local path so that an empty value never sets the optional.
std::optional<std::string> SetPath(std::optional<std::filesystem::path>& target, const char* value)
{
    std::filesystem::path path;
    const std::optional<std::string> error = SetPath(path, value);
    if (!error)
        target = std::move(path);
    return error;
}

// The words a list's refusal offers.
template <typename Row>
std::string Unknown(const char* what, const char* value, std::span<const Row> rows)
{
    return "unknown " + std::string(what) + " '" + std::string(value) + "' (" + ListOfWords(rows) + ")";
}

std::optional<std::string> SetFit(Options& options, const char* value)
{
    // An unknown word leaves fit empty, which the next line turns into the refusal. Wrapping the
    // message in std::optional gives both branches of ?: a common type, which std::nullopt and a
    // plain std::string lack.
    options.job.fit = FitModeNamed(value);
    return options.job.fit ? std::nullopt : std::optional(Unknown("fit", value, FitChoices()));
}

std::optional<std::string> SetDither(Options& options, const char* value)
{
    options.job.dither = DitherModeNamed(value);
    return options.job.dither ? std::nullopt : std::optional(Unknown("dither", value, DitherChoices()));
}

std::optional<std::string> SetBackground(Options& options, const char* value)
{
    options.job.background = BackgroundNamed(value);
    if (!options.job.background)
        return "background must be #RRGGBB, not '" + std::string(value) + "'";
    return std::nullopt;
}

// X,Y,W,H: four whole numbers of pixels, none negative. Whether they make
// a part of the picture is the job's to say.
std::optional<std::string> SetCrop(Options& options, const char* value)
{
    const std::string_view text = value;
    std::array<int, 4> numbers{};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    bool wellFormed = true;
    // For "10,20,240,160" each pass after the first eats one comma and then reads one number, so
    // at stops on the next comma or at the end. "1,2,3" fails on the fourth pass, where no comma
    // is left. The test against end must come before each dereference.
    for (std::size_t i = 0; i < numbers.size() && wellFormed; ++i) {
        if (i > 0)
            wellFormed = at != end && *at++ == ',';
        // from_chars takes a leading minus sign: a number must start with a digit.
        wellFormed = wellFormed && at != end && *at >= '0' && *at <= '9';
        if (wellFormed) {
            const std::from_chars_result read = std::from_chars(at, end, numbers[i]);
            // A number too large for int comes back as result_out_of_range and is refused like any
            // other bad form.
            wellFormed = read.ec == std::errc{};
            at = read.ptr;
        }
    }
    // Text left over after the fourth number is refused as well, as in "1,2,3,4,5" or "1,2,3,4 ".
    if (!wellFormed || at != end)
        return "crop must be X,Y,W,H in whole pixels, not '" + std::string(value) + "'";
    options.job.crop = PictureArea{numbers[0], numbers[1], numbers[2], numbers[3]};
    return std::nullopt;
}

std::optional<std::string> SetRotate(Options& options, const char* value)
{
    constexpr std::string_view kQuarters[] = {"0", "90", "180", "270"};
    for (std::size_t i = 0; i < std::size(kQuarters); ++i) {
        if (kQuarters[i] == value) {
            // The index is the number of quarter turns: "270" is entry 3. The text must match
            // exactly, so "090" and "360" are refused.
            options.job.turn.quarterTurns = static_cast<int>(i);
            return std::nullopt;
        }
    }
    return "rotate takes 0, 90, 180 or 270 degrees clockwise, not '" + std::string(value) + "'";
}

std::optional<std::string> SetPreviewScale(Options& options, const char* value)
{
    const std::string_view text = value;
    int scale = 0;
    // At most two digits reach std::stoi, so it cannot throw for overflow; a kMaxPreviewScale
    // above 99 would need a longer limit here. "08" is read as 8, while "016" is refused for its
    // length.
    const bool digits = !text.empty() && text.size() <= 2 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        scale = std::stoi(std::string(text));
    // Text that is not all digits has left scale at 0, so this one range test refuses it too.
    if (scale < 1 || scale > kMaxPreviewScale)
        return "preview scale must be a whole number from 1 to " + std::to_string(kMaxPreviewScale) + ", not '" +
               std::string(value) + "'";
    options.job.previewScale = scale;
    return std::nullopt;
}

std::optional<std::string> SetFrames(Options& options, const char* value)
{
    // The result is held apart until it is known to be good, so a refused word leaves job.frames
    // as it was.
    const std::optional<int> frames = FramesNamed(value);
    if (!frames)
        return "frames must be " + ListOfWords(FramesChoices()) + ", not '" + std::string(value) + "'";
    options.job.frames = *frames;
    return std::nullopt;
}

// One target, or a comma-separated list of loaders.
std::optional<std::string> SetTarget(Options& options, const char* value)
{
    const std::string_view words = value;
    std::vector<const BorderTarget*> named;
    // For "a,b" the words are cut at 0 to 1 and 2 to 3; from then becomes 4, past the size of 3,
    // and the loop ends. The test is <= so that an empty text, or the empty word after a trailing
    // comma, is still looked up rather than dropped.
    for (std::size_t from = 0; from <= words.size();) {
        const std::size_t to = std::min(words.find(',', from), words.size());
        const std::string word(words.substr(from, to - from));
        const BorderTarget* target = BorderTargetNamed(word);
        if (!target)
            return Unknown("target", word.c_str(), std::span(BorderTargets()));
        // Rows are compared, not words, so two spellings of one row would also count as a repeat.
        if (std::find(named.begin(), named.end(), target) != named.end())
            return "target '" + word + "' is named twice";
        named.push_back(target);
        from = to + 1;
    }
    // A later --target replaces an earlier one. A list left from before would win, because
    // RequestOf prefers targets to job.target.
    options.targets.clear();
    if (named.size() > 1) {
        for (const BorderTarget* target : named) {
            if (!target->loader)
                return "a list of targets names loaders only: the cartridge is made on its own";
            options.targets.push_back(target->loader);
        }
    }
    // named has an entry here: the loop runs at least once, and each pass adds a row or returns. A
    // single target leaves targets empty, and the cartridge's row has no loader, so job.target
    // becomes null, just as without --target.
    options.job.target = named.front()->loader;
    return std::nullopt;
}

// A theme is one folder's name on the card.
std::optional<std::string> SetTheme(Options& options, const char* value)
{
    if (const std::optional<std::string> problem = FatNameProblem(value)) {
        // The message is one line: a control character is shown as '?'.
        std::string shown = value;
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
        // negative there and turn into '?' as well.
        std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
        return "theme must be a folder name on the card: '" + shown + "' " + *problem;
    }
    options.job.theme = value;
    return std::nullopt;
}

// --check judges a file and builds nothing: it takes no border settings.
std::optional<std::string> CheckCheckOption(const Options& o, bool picture)
{
    // Runs after all arguments are read, so --check is refused beside --target whichever of the
    // two comes first.
    const BorderSettings& job = o.job;
    if (o.check && (picture || job.target || job.outputNamed || !job.games.empty() || job.sdRoot || o.gameArt))
        return "option --check takes a file alone, without a picture or an output";
    return std::nullopt;
}

// A row's index is what getopt_long hands back to identify a long option, and --help lists the
// rows in this order; both are derived from the table, so a row can be inserted anywhere. Long
// names must differ, and so must short ones, because RowForShortName takes the first match.
const OptionRow kOptions[] = {
    {"template", 't', "FILE", "a file name", "console template (default: kestrin.dat, found as above)",
     [](Options& o, const char* v) { return SetPath(o.job.files.Template, v); }},
    {"loader", 'l', "FILE", "a file name", "loader (default: test.bin, found as above)",
     [](Options& o, const char* v) { return SetPath(o.job.files.Loader, v); }},
    {"output", 'o', "FILE", "a file name", "file to write (default: border.ds.gba, or the loader's own name)",
     [](Options& o, const char* v) {
         // files.Output may already hold a default, so only this flag tells that the user named a
         // file.
         o.job.outputNamed = true;
         return SetPath(o.job.files.Output, v);
     }},
    {"target", 0, "KIND", "a target", ListOfWords(std::span(BorderTargets()), true),
     SetTarget},
    {"game", 0, "ROM", "a file name", "name the loader's border after this GBA game (repeatable)",
     [](Options& o, const char* v) -> std::optional<std::string> {
         if (*v == '\0')
             return std::string{};
         // A repeated --game adds another file, where a repeated --output or --preview keeps the
         // last one.
         o.job.games.emplace_back(v);
         return std::nullopt;
     }},
    {"sd-root", 0, "DIR", "a folder",
     "write into the loader's folder on an SD card mounted at DIR; without --target, every loader's found there",
     [](Options& o, const char* v) { return SetPath(o.job.sdRoot, v); }},
    {"game-art", 0, "DIR", "a folder",
     "with --sd-root: every game's border on the card, from the picture in DIR named by its game code or file name",
     [](Options& o, const char* v) { return SetPath(o.gameArt, v); }},
    {"theme", 0, "NAME", "a theme",
     "the AKMenu-Next theme whose folder --sd-root writes into (default: the card's uiName)", SetTheme},
    {"check", 0, "FILE", "a file name", "say which loaders would show FILE as a border, and exit",
     [](Options& o, const char* v) { return SetPath(o.check, v); }},
    {"fit", 0, "MODE", "a mode", ListOfWords(FitChoices(), true), SetFit},
    {"crop", 0, "X,Y,W,H", "a part of the picture",
     "fit only the W x H pixels from pixel X,Y of the picture (stood upright, mirrored and rotated)", SetCrop},
    {"rotate", 0, "DEGREES", "a number of degrees", "turn the picture clockwise by 90, 180 or 270 degrees before the fit",
     SetRotate},
    {"mirror", 0, nullptr, nullptr, "mirror the picture left to right before it is rotated",
     [](Options& o, const char*) -> std::optional<std::string> {
         o.job.turn.mirrored = true;
         return std::nullopt;
     }},
    {"background", 0, "#RRGGBB", "a colour", "fill colour (default: white with none, else black)", SetBackground},
    {"dither", 0, "MODE", "a mode", ListOfWords(DitherChoices(), true), SetDither},
    {"frames", 0, "N", "a number", "2: two dithered frames the DS shows in turn, seen as their average", SetFrames},
    {"preview", 0, "FILE", "a file name", "also write a PNG of what the DS will show",
     [](Options& o, const char* v) { return SetPath(o.job.preview, v); }},
    {"preview-scale", 0, "N", "a number", "preview at N times the screen's size, 1 to 16", SetPreviewScale},
    {"verbose", 'v', nullptr, nullptr, "say what was written and the colour error",
     [](Options& o, const char*) -> std::optional<std::string> {
         o.verbose = true;
         return std::nullopt;
     }},
    {"help", 'h', nullptr, nullptr, "show this help and exit", nullptr},
    {"version", 'V', nullptr, nullptr, "show the version and exit", nullptr},
};

// The help's head, with the screens' sizes from their table.
std::string UsageHead()
{
    const auto size = [](const Screen& screen) {
        return std::to_string(screen.width) + " x " + std::to_string(screen.height);
    };
    return "Usage: tamarell-cli [options] [PICTURE]\n"
           "Builds a GBA cartridge image that shows PICTURE as the border around GBA\n"
           "games on a DS; without PICTURE it uses the built-in sample frame.\n"
           "Without --fit or --dither only bitmaps (.bmp) can be converted, and the\n"
           "top-left " + size(kDsScreen) + " pixels are used; with either, every picture kind can.\n"
           "With --target, writes the border file of a DS program that runs GBA games\n"
           "instead (or open_agb_firm's for the 3DS top screen, " + size(kTopScreen3ds) + "), from any\n"
           "picture kind; --check says which of them would show a file.\n"
           "kestrin.dat and test.bin are taken from the current directory, else from\n"
           "beside this program, else from its installed data folder.\n"
           "\n"
           "Options:\n";
}

// getopt_long reports a long option by its index into the table, offset past
// every character a short option could be.
constexpr int kLongIndexBase = 256;

// Prints at once and hands back the exit status, so a caller stores it in exitCode and returns
// before a second message can follow.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "tamarell-cli: %s\nTry 'tamarell-cli --help'.\n", message.c_str());
    return kExitUsage;
}

// Null when no row has the letter. ParseArguments can use the result unchecked for an option
// getopt_long recognised, since those letters all come from this table.
const OptionRow* RowForShortName(int shortName)
{
    for (const OptionRow& row : kOptions) {
        if (row.shortName != 0 && row.shortName == shortName)
            return &row;
    }
    return nullptr;
}

std::string Spelled(const OptionRow& row) { return std::string("--") + row.name; }

}  // namespace

// Moves the loaders into one list: several from targets, one from job.target, or none. Naming the
// cartridge and leaving out --target both give an empty list. settings.target is cleared so that
// the list is the one place that names them.
BorderRequest RequestOf(const Options& options)
{
    BorderRequest request;
    request.settings = options.job;
    request.settings.target = nullptr;
    if (!options.targets.empty())
        request.loaders = options.targets;
    else if (options.job.target)
        request.loaders = {options.job.target};
    request.gameArt = options.gameArt;
    return request;
}

std::string UsageText()
{
    // Works in two passes, because the help column can be placed only once the widest left-hand
    // entry is known.
    std::string text = UsageHead();
    std::vector<std::string> left;
    std::size_t width = 0;
    for (const OptionRow& row : kOptions) {
        // The four spaces stand in for "-x, ", so that the long names line up.
        std::string entry = row.shortName ? std::string("-") + row.shortName + ", " : std::string("    ");
        entry += Spelled(row);
        if (row.valueName)
            entry += std::string(" ") + row.valueName;
        width = std::max(width, entry.size());
        left.push_back(std::move(entry));
    }
    // The widest entry is "    --background #RRGGBB" with 24 characters, so "-h, --help" with 10
    // gets 24 - 10 + 2 = 16 spaces before its help text.
    for (std::size_t i = 0; i < left.size(); ++i)
        text += "  " + left[i] + std::string(width - left[i].size() + 2, ' ') + kOptions[i].help + "\n";
    return text;
}

ParsedArguments ParseArguments(int argc, char** argv, const CartridgeFiles& defaults)
{
    ParsedArguments parsed;
    // The defaults go in first, so that --template, --loader and --output simply overwrite them.
    parsed.options.job.files = defaults;

    std::vector<option> longOptions;
    std::string shortOptions = "+:";  // stop at the first picture name; report missing values as ':'
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
        const OptionRow& row = kOptions[i];
        // With a null flag, getopt_long returns the last field itself: --fit is row 9 and comes
        // back as 265, which no single character can equal.
        longOptions.push_back({row.name, row.valueName ? required_argument : no_argument, nullptr,
                               kLongIndexBase + static_cast<int>(i)});
        if (row.shortName) {
            // A colon after a letter tells getopt_long that it takes a value; the table yields
            // "+:t:l:o:vhV".
            shortOptions += row.shortName;
            if (row.valueName)
                shortOptions += ':';
        }
    }
    // getopt_long finds the end of the table by this row of zeros.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt_long keeps its place in globals: start afresh, and say nothing
    // itself (the messages are ours).
    optind = 0;
    opterr = 0;
    std::vector<std::string> pictures;
    // optind is still 0 on the first pass, so argv[0] is what gets compared with "--"; the
    // getopt_long call then moves it on to 1.
    while (optind < argc) {
        // Has to be caught before the call: getopt_long would step over "--" and return -1, and
        // the next pass would read a following "-name" as an option.
        if (std::string_view(argv[optind]) == "--") {
            // Everything after "--" is a picture name, whatever it looks like.
            pictures.insert(pictures.end(), argv + optind + 1, argv + argc);
            break;
        }
        const int found = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        // The leading '+' makes getopt_long stop at each word that is not an option. Taking that
        // word and going round again is what lets options and pictures mix. With no arguments at
        // all, optind has just reached argc, hence the second test.
        if (found == -1) {
            // A picture name; options may still follow it.
            if (optind < argc)
                pictures.emplace_back(argv[optind++]);
            continue;
        }
        const char* given = argv[optind - 1];
        if (found == '?') {
            // optopt holds the letter of an unknown short option, which matters in a cluster such
            // as -vx. It is 0 for an unknown long name, and at least kLongIndexBase for a long
            // option given a value it does not take; then the whole word is shown.
            parsed.exitCode = UsageError("unknown option " + (optopt && optopt < kLongIndexBase
                                                                  ? std::string("-") + static_cast<char>(optopt)
                                                                  : std::string(given)));
            return parsed;
        }
        // For ':' this lookup finds no row, so row must not be used until the missing-value branch
        // below has returned.
        const OptionRow* row = found >= kLongIndexBase ? &kOptions[found - kLongIndexBase] : RowForShortName(found);
        if (found == ':') {
            // Here optopt, not found, identifies the option: a long one by its offset index, a
            // short one by its letter. Both -o and --output are reported as "option --output needs
            // a file name".
            const OptionRow* missing =
                optopt >= kLongIndexBase ? &kOptions[optopt - kLongIndexBase] : RowForShortName(optopt);
            parsed.exitCode = UsageError("option " + Spelled(*missing) + " needs " + missing->valueNoun);
            return parsed;
        }
        // Acts as soon as it is met: a bad value before --help is reported instead, while whatever
        // follows --help is not looked at.
        if (std::string_view(row->name) == "help") {
            std::fputs(UsageText().c_str(), stdout);
            parsed.exitCode = kExitSuccess;
            return parsed;
        }
        if (std::string_view(row->name) == "version") {
            std::printf("tamarell-cli %s\n", TAMARELL_VERSION);
            parsed.exitCode = kExitSuccess;
            return parsed;
        }
        // optarg is null for an option without a value, so the apply functions of such rows must
        // not read it.
        if (const std::optional<std::string> error = row->apply(parsed.options, optarg)) {
            parsed.exitCode = UsageError(error->empty() ? "option " + Spelled(*row) + " needs " + row->valueNoun
                                                        : *error);
            return parsed;
        }
    }
    std::optional<std::string> problem = CheckCheckOption(parsed.options, !pictures.empty());
    if (!problem) {
        // Every rule between the settings is the request's.
        if (const std::optional<Refusal> refused = RequestProblem(RequestOf(parsed.options)))
            problem = RefusalText(*refused);
    }
    if (problem) {
        parsed.exitCode = UsageError(*problem);
        return parsed;
    }
    // The picture enters job only at the very end, so the request checked above does not carry it
    // and this rule has to be tested here.
    if (parsed.options.gameArt && !pictures.empty()) {
        parsed.exitCode = UsageError("option --game-art takes the pictures from its folder: give no picture");
        return parsed;
    }
    if (pictures.size() > 1) {
        parsed.exitCode = UsageError("only one picture can be given");
        return parsed;
    }
    if (!pictures.empty())
        parsed.options.job.picture = pictures.front();
    return parsed;
}

}  // namespace tamarell::cli
