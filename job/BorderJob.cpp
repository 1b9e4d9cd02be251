#include "job/BorderJob.h"

#include "files/Exception.h"
#include "files/FileRoutines.h"
#include "raster/BorderQuality.h"
#include "raster/Preview.h"
#include "targets/GameCode.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace tamarell {
namespace {

constexpr char kTwoFramesForLoader[] =
    "option --frames 2 is for the cartridge: a loader's border file holds one frame";

// Whether two names lead to one file: the same folder and name once the
// links and folders that exist are resolved. (Whatever this cannot see is
// caught when the later output commits: TOutputFile never replaces a file
// that appeared while it was written.)
std::filesystem::path Resolved(const std::filesystem::path& name)
{
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
    return error ? name.lexically_normal() : resolved;
}

bool Same(const std::filesystem::path& a, const std::filesystem::path& b) { return Resolved(a) == Resolved(b); }

// The words "--target akmenu" for every target whose folder names a theme.
std::string ThemeTargetWords()
{
    std::vector<BorderTarget> themed;
    for (const BorderTarget& target : BorderTargets()) {
        if (target.loader && NeedsTheme(*target.loader))
            themed.push_back(target);
    }
    std::string words = "--target ";
    return words + ListOfWords(std::span<const BorderTarget>(themed));
}

std::optional<std::string> LoaderProblem(const BorderSettings& s)
{
    if (!s.target) {
        if (!s.games.empty() || s.sdRoot || s.theme)
            return std::string("options --game, --sd-root and --theme need a loader's --target");
        return std::nullopt;
    }
    const LoaderTarget& target = *s.target;
    if (s.outputNamed && (!s.games.empty() || s.sdRoot))
        return "option --output names one file: use it without --game and --sd-root";
    if (!s.games.empty() && target.perGame == PerGameNaming::None)
        return std::string(target.loader) + " keeps no border per game: --target " + std::string(target.name) +
               " takes no --game";
    if (s.theme && !(s.sdRoot && NeedsTheme(target)))
        return "option --theme needs --sd-root with " + ThemeTargetWords();
    return std::nullopt;
}

// ---- The cartridge ------------------------------------------------------------

// The preview's file, opened before the cartridge is written: a preview
// name that may not be used stops the run before anything is written. It
// must never replace the picture, the data files or the cartridge.
std::optional<TPreviewFile> OpenCartridgePreview(const BorderSettings& s, const std::filesystem::path& picture)
{
    if (!s.preview)
        return std::nullopt;
    if (Same(*s.preview, s.files.Output))
        throw Exception("The preview cannot be written to the cartridge image " + DisplayName(s.files.Output));
    const ProtectedInput inputs[] = {{"the picture", picture},
                                     {"the template", s.files.Template},
                                     {"the loader", s.files.Loader},
                                     {"the cartridge image", s.files.Output}};
    return std::optional<TPreviewFile>(std::in_place, *s.preview, inputs);
}

void RunCartridge(const BorderSettings& s, const TPicture& picture, const JobReport& report)
{
    const std::filesystem::path& name = picture.FileName();
    std::optional<BorderFrames> made;
    if (s.Converts() || s.preview) {
        // A converted picture, or one the preview must show, is made first:
        // taken the window's way it asks for a bitmap before any file opens.
        made = RenderBorder(picture, s);
    }
    std::optional<TPreviewFile> preview = OpenCartridgePreview(s, name);
    if (made) {
        const BorderRaster* second = made->frames.size() > 1 ? &made->frames[1] : nullptr;
        BuildBorderCartridge(made->frames[0], s.files, name, second);
    } else {
        // As the window builds: the data files are read before the picture
        // is taken, so that their errors come first.
        BuildBorderCartridge(s.files, name, [&] { return CaptureBorderRaster(picture); });
    }
    if (report.wrote)
        report.wrote(s.files.Output);
    if (!made)
        return;
    if (preview) {
        preview->Write(made->frames, s.previewScale.value_or(1));
        if (report.wrote)
            report.wrote(*s.preview);
    }
    if (report.colourError && made->screen)
        report.colourError(BorderColourError(made->frames, *made->screen));
}

// ---- A loader's border files ---------------------------------------------------

std::vector<std::filesystem::path> LoaderOutputPaths(const BorderSettings& s)
{
    const LoaderTarget& target = *s.target;
    if (s.outputNamed)
        return {s.files.Output};
    CardChoices card = s.card;
    if (s.theme)
        card.theme = *s.theme;
    if (s.sdRoot && NeedsTheme(target) && card.theme.empty())
        throw Exception(std::string(target.loader) +
                        " keeps its border in its theme's folder: --sd-root needs --theme NAME");
    if (s.games.empty())
        return {LoaderFilePath(target, std::nullopt, s.sdRoot, card)};
    std::vector<std::filesystem::path> paths;
    for (const std::filesystem::path& rom : s.games) {
        // Every ROM must be a GBA game, whichever name the loader uses.
        const std::string code = ReadGameCode(rom);
        const std::string stem = target.perGame == PerGameNaming::RomName ? rom.stem().string() : code;
        paths.push_back(LoaderFilePath(target, stem, s.sdRoot, card));
    }
    // Two ROMs of one game name one file.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

void CreateFolderFor(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw EFileError("Cannot create the folder " + DisplayName(folder), error.message());
}

void RunLoaderTarget(const BorderSettings& s, const TPicture& picture, const JobReport& report)
{
    const BorderFrames made = RenderBorder(picture, s);
    const BorderRaster& raster = made.frames.front();
    const std::vector<std::filesystem::path> paths = LoaderOutputPaths(s);
    const Bytes bytes = s.target->encode(made.frames, made.remap);

    // No output may replace what the run reads, nor another output.
    std::vector<ProtectedInput> inputs = {{"the picture", picture.FileName()}};
    for (const std::filesystem::path& rom : s.games)
        inputs.push_back({"the game", rom});
    if (s.preview) {
        for (const std::filesystem::path& path : paths) {
            if (Same(path, *s.preview))
                throw Exception("The preview cannot be written to the border file " + DisplayName(path));
        }
    }
    // Every output opens before any is written, so a name that cannot be
    // used stops the run with nothing changed.
    std::vector<std::unique_ptr<TOutputFile>> outputs;
    for (const std::filesystem::path& path : paths) {
        if (s.sdRoot)
            CreateFolderFor(path);
        outputs.push_back(std::make_unique<TOutputFile>(path, inputs));
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputs[i]->Append(bytes);
        outputs[i]->Commit();
        if (report.wrote)
            report.wrote(paths[i]);
    }
    // The preview and the figures show what the loader shows. A run that
    // asks for neither does not work it out (a palette is costly to choose).
    if (!s.preview && !report.colourError && !report.palette)
        return;
    // A palette loader shows its palette's colours: chosen once for both.
    std::optional<IndexedBorder> indexed;
    if (s.target->indexedColours)
        indexed = QuantizeBorder(raster, made.remap, s.target->paletteZero);
    const std::vector<BorderRaster> shown =
        indexed ? std::vector<BorderRaster>{PaletteColours(*indexed)} : ShownByLoader(*s.target, made);
    if (s.preview) {
        for (const std::filesystem::path& path : paths)
            inputs.push_back({"the border file", path});
        WriteBorderPreview(*s.preview, shown, s.previewScale.value_or(1), inputs);
        if (report.wrote)
            report.wrote(*s.preview);
    }
    if (report.colourError)
        report.colourError(BorderColourError(shown, *made.screen));
    if (report.palette && indexed)
        report.palette(*indexed);
}

}  // namespace

std::optional<std::string> SettingsProblem(const BorderSettings& s)
{
    if (s.background && !s.Converts())
        return "option --background needs --fit, --dither or --frames 2";
    if (s.frames == 2 && s.target)
        return kTwoFramesForLoader;
    if (s.frames == 2 && s.dither && *s.dither != DitherMode::None)
        return "option --frames 2 dithers its two frames together; leave out --dither";
    if (s.previewScale && !s.preview)
        return "option --preview-scale needs --preview";
    return LoaderProblem(s);
}

BorderFrames RenderBorder(const TPicture& picture, const BorderSettings& s)
{
    BorderFrames made;
    if (!s.Converts()) {
        made.frames = {CaptureBorderRaster(picture)};
        return made;
    }
    const FitMode fit = s.fit.value_or(FitMode::None);
    const DitherMode dither = s.dither.value_or(DitherMode::None);
    try {
        made.screen = FitGraphic(*picture.Graphic(), fit, s.background.value_or(DefaultBackground(fit)));
    } catch (const EInvalidGraphic& error) {
        // A metafile past its painting budget at the screen's size: named as
        // the picture's loading errors are.
        if (picture.MessageName().empty())
            throw;
        throw EInvalidGraphic(picture.MessageName() + ": " + error.what());
    }
    made.dither = dither;
    made.remap = RemapForDither(dither);
    if (s.target && s.target->halfSteps) {
        // The loader shows the file as two frames of its own: the file
        // carries half steps, chosen (and dithered) on that ladder.
        const TwoFrames two = s.target->halfSteps(HalfStepRungs(*made.screen, dither));
        made.frames = {two.first, two.second};
    } else if (s.frames == 2) {
        TwoFrames two = DitherTwoFrames(*made.screen);
        made.frames = {two.first, two.second};
    } else {
        made.frames = {DitherBorder(*made.screen, dither)};
    }
    return made;
}

void RunBorderJob(const BorderSettings& settings, const TPicture& picture, const JobReport& report)
{
    if (settings.target)
        RunLoaderTarget(settings, picture, report);
    else
        RunCartridge(settings, picture, report);
}

std::vector<BorderRaster> ShownByLoader(const LoaderTarget& target, const BorderFrames& made)
{
    if (made.frames.empty())
        throw Exception("There is no picture to build from");
    if (target.halfSteps && made.frames.size() == 1 && made.screen) {
        const TwoFrames two = target.halfSteps(HalfStepRungs(*made.screen, made.dither));
        return {two.first, two.second};
    }
    if (target.indexedColours)
        return {PaletteColours(QuantizeBorder(made.frames.front(), made.remap, target.paletteZero))};
    return made.frames;
}

BorderFile MakeBorderFile(const BorderTarget& target, const BorderFrames& made,
                          std::span<const std::uint8_t> templateImage, std::span<const std::uint8_t> loader)
{
    if (made.frames.empty())
        throw Exception("There is no picture to build from");
    if (!target.loader) {
        const BorderRaster* second = made.frames.size() > 1 ? &made.frames[1] : nullptr;
        return {AssembleBorderCartridge(templateImage, loader, made.frames[0], kTemplateFileName, kLoaderFileName,
                                        second),
                kOutputFileName};
    }
    const std::string name(target.loader->defaultFile);
    if (target.loader->halfSteps && made.frames.size() == 1 && made.screen)
        return {target.loader->encode(ShownByLoader(*target.loader, made), made.remap), name};
    if (made.frames.size() != (target.loader->halfSteps ? 2u : 1u))
        throw Exception(kTwoFramesForLoader);
    return {target.loader->encode(made.frames, made.remap), name};
}

}  // namespace tamarell
