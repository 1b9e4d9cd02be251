// tamarell-cli: the Create command without the window.
//
//   tamarell-cli [options] [PICTURE]
//
// Builds border.ds.gba from PICTURE (the sample frame when none is given),
// kestrin.dat and test.bin. The output goes to the current directory unless
// named; the data files are looked for there, then beside the program, then
// in its installed data folder.
#include "builder/BorderCartridge.h"
#include "platform/Exception.h"
#include "platform/FileRoutines.h"
#include "platform/Picture.h"
#include "ui/resources/SampleFrame.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int kExitBuildFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: tamarell-cli [options] [PICTURE]\n"
    "Builds a GBA cartridge image that shows PICTURE as the border around GBA\n"
    "games on a DS; without PICTURE it uses the built-in sample frame.\n"
    "Only bitmaps (.bmp) can be converted; the top-left 256 x 192 pixels are used.\n"
    "kestrin.dat and test.bin are taken from the current directory, else from\n"
    "beside this program, else from its installed data folder.\n"
    "\n"
    "Options:\n"
    "  --template FILE   console template (default: kestrin.dat, found as above)\n"
    "  --loader FILE     loader (default: test.bin, found as above)\n"
    "  --output FILE     cartridge image to write (default: border.ds.gba)\n"
    "  --verbose         say what was written\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

struct Options {
    tamarell::CartridgeFiles files;
    std::optional<std::string> picture;
    bool verbose = false;
};

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "tamarell-cli: %s\nTry 'tamarell-cli --help'.\n", message.c_str());
    return kExitUsage;
}

// Fills `options` from the arguments; returns an exit code when the program
// should end at once (help, version or a usage error).
std::optional<int> ParseArguments(int argc, char** argv, Options& options)
{
    bool onlyNames = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        auto value = [&](std::filesystem::path& target) -> bool {
            if (i + 1 >= argc)
                return false;
            target = argv[++i];
            return true;
        };
        if (!onlyNames && argument == "--") {
            onlyNames = true;
        } else if (!onlyNames && argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!onlyNames && argument == "--version") {
            std::printf("tamarell-cli %s\n", TAMARELL_VERSION);
            return 0;
        } else if (!onlyNames && argument == "--verbose") {
            options.verbose = true;
        } else if (!onlyNames && (argument == "--template" || argument == "--loader" || argument == "--output")) {
            std::filesystem::path& target = argument == "--template" ? options.files.Template
                                            : argument == "--loader" ? options.files.Loader
                                                                     : options.files.Output;
            if (!value(target))
                return UsageError("option " + std::string(argument) + " needs a file name");
        } else if (!onlyNames && argument.size() > 1 && argument.front() == '-') {
            return UsageError("unknown option " + std::string(argument));
        } else if (options.picture) {
            return UsageError("only one picture can be given");
        } else {
            options.picture = std::string(argument);
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    options.files = tamarell::FindCartridgeFiles();
    if (const std::optional<int> exitCode = ParseArguments(argc, argv, options))
        return *exitCode;

    try {
        tamarell::TImage preview;
        if (options.picture)
            preview.Picture.LoadFromFile(*options.picture);
        else
            preview.Picture.LoadFromBytes("bmp", tamarell::SampleFrameBmp());
        tamarell::BuildBorderCartridge(preview, options.files);
        if (options.verbose)
            std::printf("Wrote %s\n", tamarell::DisplayName(options.files.Output).c_str());
        return 0;
    } catch (const std::exception& error) {
        // The error box's text, on one line.
        std::string text = tamarell::ErrorBoxText(error.what());
        for (char& c : text) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
        std::fprintf(stderr, "%s\n", text.c_str());
        return kExitBuildFailed;
    }
}
