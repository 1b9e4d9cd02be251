/*
 * Turns one picture into a loader's border file and writes it under one or more names, or judges
 * an existing border file. The picture is fitted, dithered and encoded once, and the same bytes go
 * to every path that OutputPaths gives. The order of the writing matters: all the outputs are
 * opened first, then committed one by one, and the preview is written last, when the border files
 * can be added to the inputs it must not replace.
 */
#include "cli/LoaderBorders.h"

#include "platform/Exception.h"
#include "platform/FileRoutines.h"
#include "raster/BorderQuality.h"
#include "raster/Preview.h"
#include "targets/BorderPalette.h"
#include "targets/GameCode.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <system_error>

namespace tamarell::cli {
namespace {

// An explicit --output wins over everything else. Without games the loader's single file is named;
// with games there is one path per ROM, in which repeats are possible.
std::vector<std::filesystem::path> OutputPaths(const Options& options)
{
    const LoaderTarget& target = *options.target;
    if (options.outputGiven)
        return {options.files.Output};
    const std::string theme = options.theme.value_or("");
    if (options.games.empty())
        return {LoaderFilePath(target, std::nullopt, options.sdRoot, theme)};
    std::vector<std::filesystem::path> paths;
    for (const std::filesystem::path& rom : options.games) {
        // Every ROM must be a GBA game, whichever name the loader uses.
        const std::string code = ReadGameCode(rom);
        // For a loader that names by ROM, "Foo.gba" gives the stem "Foo"; otherwise the game code
        // is the stem.
        const std::string stem = target.perGame == PerGameNaming::RomName ? rom.stem().string() : code;
        paths.push_back(LoaderFilePath(target, stem, options.sdRoot, theme));
    }
    return paths;
}

void CreateFolderFor(const std::filesystem::path& file)
{
    // A bare file name has an empty parent, which means the current folder, so there is nothing to
    // create. A folder that already exists is no error to create_directories.
    const std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw EFileError("Cannot create the folder " + DisplayName(folder), error.message());
}

}  // namespace

int WriteLoaderBorders(const TPicture& picture, const Options& options)
{
    // The default background depends on the fit mode, so the mode is settled first.
    const FitMode fit = options.fit.value_or(FitMode::None);
    const ScreenPicture screen =
        FitGraphic(*picture.Graphic(), fit, options.background.value_or(DefaultBackground(fit)));
    const BorderRaster raster = DitherBorder(screen, options.dither.value_or(DitherMode::None));
    std::vector<std::filesystem::path> paths = OutputPaths(options);
    // Two ROMs of one game name one file.
    std::sort(paths.begin(), paths.end());
    // unique drops only neighbouring equals and so relies on the sort; a path left twice would be
    // opened as two outputs.
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    const PaletteRemap remap = RemapForDither(options.dither.value_or(DitherMode::None));
    const Bytes bytes = options.target->encode(raster, remap);

    // No output may replace what the run reads, nor another output.
    std::vector<ProtectedInput> inputs = {{"the picture", picture.FileName()}};
    for (const std::filesystem::path& rom : options.games)
        inputs.push_back({"the game", rom});
    if (options.preview) {
        for (const std::filesystem::path& path : paths) {
            // The names are compared as text after normalising, so "out/../border.bin" and
            // "border.bin" count as the same file.
            if (path.lexically_normal() == std::filesystem::path(*options.preview).lexically_normal())
                throw Exception("The preview cannot be written to the border file " + DisplayName(path));
        }
    }
    // Every output opens before any is written, so a name that cannot be
    // used stops the run with nothing changed.
    std::vector<std::unique_ptr<TOutputFile>> outputs;
    for (const std::filesystem::path& path : paths) {
        if (options.sdRoot)
            CreateFolderFor(path);
        outputs.push_back(std::make_unique<TOutputFile>(path, inputs));
    }
    // Each file is committed on its own: an exception at the second comes after the first has been
    // committed.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputs[i]->Append(bytes);
        outputs[i]->Commit();
        if (options.verbose)
            std::printf("Wrote %s\n", DisplayName(paths[i]).c_str());
    }
    const BorderRaster frames[] = {raster};
    if (options.preview) {
        // The border files join the list only now, because the same list was handed to their own
        // outputs when they were opened.
        for (const std::filesystem::path& path : paths)
            inputs.push_back({"the border file", path});
        WriteBorderPreview(*options.preview, frames, options.previewScale, inputs);
        if (options.verbose)
            std::printf("Wrote %s\n", DisplayName(*options.preview).c_str());
    }
    if (options.verbose) {
        std::printf("Colour error %.2f (mean per channel in 8-bit units over the border strips, after a "
                    "blur of 1 pixel)\n",
                    BorderColourError(frames, screen));
        if (options.target->name == "gbarunner2" || options.target->name == "gbarunner3") {
            // This takes the raster and remap that encode was given, so the figures describe the
            // same conversion.
            const IndexedBorder indexed = QuantizeBorder(raster, remap);
            std::printf("Palette of %d colours: error %.3f mean, %d at most (5-bit steps per channel)\n",
                        indexed.colours, indexed.meanChannelError, indexed.maxChannelError);
        }
    }
    return kExitSuccess;
}

int CheckBorderFile(const std::filesystem::path& file)
{
    // The verdict takes the path as well as the bytes, and its report is printed whether or not
    // the file fits.
    const BorderFileVerdict verdict = JudgeBorderFile(file, ReadWholeFile(file, kMaxBorderFileBytes));
    std::fputs(verdict.report.c_str(), stdout);
    return verdict.fits ? kExitSuccess : kExitBuildFailed;
}

}  // namespace tamarell::cli
