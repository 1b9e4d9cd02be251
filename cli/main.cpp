// tamarell-cli: the Create command without the window.
//
//   tamarell-cli [options] [PICTURE]
//
// Builds border.ds.gba from PICTURE (the sample frame when none is given),
// kestrin.dat and test.bin. The output goes to the current directory unless
// named; the data files are looked for there, then beside the program, then
// in its installed data folder. The options are listed in cli/Options.cpp.
// With --fit, --dither or --frames 2 any picture kind is fitted onto the
// screen and its colours dithered; --preview also writes what the DS will
// show. --target
// writes a DS loader's own border file instead, and --check judges one.
#include "cli/LoaderBorders.h"
#include "cli/Options.h"
#include "platform/Exception.h"
#include "platform/FileRoutines.h"
#include "platform/Picture.h"
#include "platform/SampleFrame.h"
#include "raster/BorderQuality.h"
#include "raster/Preview.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace tamarell;

// The preview's file, opened before the cartridge is written: a preview
// name that may not be used stops the run before anything is written. It
// must never replace the picture, the data files or the cartridge.
void OpenPreview(std::optional<TPreviewFile>& preview, const cli::Options& options,
                 const std::filesystem::path& picture)
{
    if (!options.preview)
        return;
    if (std::filesystem::path(*options.preview).lexically_normal() == options.files.Output.lexically_normal())
        throw Exception("The preview cannot be written to the cartridge image " + DisplayName(options.files.Output));
    const ProtectedInput inputs[] = {{"the picture", picture},
                                     {"the template", options.files.Template},
                                     {"the loader", options.files.Loader},
                                     {"the cartridge image", options.files.Output}};
    preview.emplace(*options.preview, inputs);
}

void WritePreview(std::optional<TPreviewFile>& preview, std::span<const BorderRaster> frames,
                  const cli::Options& options)
{
    if (!preview)
        return;
    preview->Write(frames, options.previewScale);
    if (options.verbose)
        std::printf("Wrote %s\n", DisplayName(*options.preview).c_str());
}

// With --fit, --dither or --frames 2: any picture kind, fitted to the screen
// and dithered into one frame or two. Everything is made in memory first;
// then the cartridge is written, then the preview, each replacing its file
// only when complete.
int Convert(const TPicture& picture, const cli::Options& options)
{
    const FitMode fit = options.fit.value_or(FitMode::None);
    const ScreenPicture screen =
        FitGraphic(*picture.Graphic(), fit, options.background.value_or(DefaultBackground(fit)));
    std::vector<BorderRaster> frames;
    if (options.frames == 2) {
        const TwoFrames two = DitherTwoFrames(screen);
        frames = {two.first, two.second};
    } else {
        frames = {DitherBorder(screen, options.dither.value_or(DitherMode::None))};
    }
    std::optional<TPreviewFile> preview;
    OpenPreview(preview, options, picture.FileName());
    BuildBorderCartridge(frames[0], options.files, picture.FileName(), frames.size() > 1 ? &frames[1] : nullptr);
    if (options.verbose)
        std::printf("Wrote %s\n", DisplayName(options.files.Output).c_str());
    WritePreview(preview, frames, options);
    if (options.verbose)
        std::printf("Colour error %.2f (mean per channel in 8-bit units over the border strips, after a "
                    "blur of 1 pixel)\n",
                    BorderColourError(frames, screen));
    return cli::kExitSuccess;
}

int Build(const cli::Options& options)
{
    if (options.check)
        return cli::CheckBorderFile(*options.check);
    TImage preview;
    if (options.picture)
        preview.Picture.LoadFromFile(*options.picture);
    else
        preview.Picture.LoadFromBytes("bmp", SampleFrameBmp());
    if (options.target)
        return cli::WriteLoaderBorders(preview.Picture, options);
    if (options.Converts())
        return Convert(preview.Picture, options);
    // A preview asks for a bitmap as the build does, before any file opens.
    const std::optional<BorderRaster> raster =
        options.preview ? std::optional(CaptureBorderRaster(preview)) : std::nullopt;
    std::optional<TPreviewFile> previewFile;
    OpenPreview(previewFile, options, preview.Picture.FileName());
    BuildBorderCartridge(preview, options.files);
    if (options.verbose)
        std::printf("Wrote %s\n", DisplayName(options.files.Output).c_str());
    if (raster) {
        const BorderRaster frames[] = {*raster};
        WritePreview(previewFile, frames, options);
    }
    return cli::kExitSuccess;
}

int BuildFailed(const char* message)
{
    std::fprintf(stderr, "%s\n", ErrorLine(message).c_str());
    return cli::kExitBuildFailed;
}

// What was printed must have reached its reader: a full disk or a closed
// pipe behind standard output is a failure, not a silent success.
int CheckStandardOutput(int exitCode)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tamarell-cli: cannot write to standard output (%s)\n",
                     errno ? std::strerror(errno) : "write error");
        return exitCode == cli::kExitSuccess ? cli::kExitBuildFailed : exitCode;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv)
{
    const cli::ParsedArguments parsed = cli::ParseArguments(argc, argv, FindCartridgeFiles());
    if (parsed.exitCode)
        return CheckStandardOutput(*parsed.exitCode);
    try {
        return CheckStandardOutput(Build(parsed.options));
    } catch (const std::bad_alloc&) {
        return BuildFailed("Out of memory");
    } catch (const std::exception& error) {
        return BuildFailed(error.what());
    }
}
