#include "job/BorderJob.h"

#include "files/AsciiCase.h"
#include "files/CardFolders.h"
#include "files/CardNames.h"
#include "files/Exception.h"
#include "files/FatNames.h"
#include "files/FileLinks.h"
#include "files/FileRoutines.h"
#include "files/OutputSignals.h"
#include "pictures/BgrFrameDecoder.h"
#include "pictures/TileFileDecoder.h"
#include "raster/BorderQuality.h"
#include "raster/Preview.h"
#include "targets/GameCode.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tamarell {
namespace {

// Whether two names lead to one file: the same folder and name once the
// links and folders that exist are resolved. (Whatever this cannot see is
// caught when the later output commits: TOutputFile never replaces a file
// that appeared while it was written.)
bool Same(const std::filesystem::path& a, const std::filesystem::path& b) { return Resolved(a) == Resolved(b); }

std::optional<Refusal> LoaderProblem(const BorderSettings& s)
{
    if (!s.target) {
        if (!s.games.empty() || s.sdRoot || s.theme)
            return Refusal{RefusalRule::CardSettingsNeedLoader};
        return std::nullopt;
    }
    const LoaderTarget& target = *s.target;
    if (s.outputNamed && (!s.games.empty() || s.sdRoot))
        return Refusal{RefusalRule::OneFileWithGamesOrCard};
    if (!s.games.empty() && target.perGame == PerGameNaming::None)
        return Refusal{RefusalRule::NoBorderPerGame, &target};
    if (s.theme && !(s.sdRoot && NeedsTheme(target)))
        return Refusal{RefusalRule::ThemeNeedsThemedLoader};
    return std::nullopt;
}

std::string CropWords(const PictureArea& crop)
{
    return std::to_string(crop.x) + "," + std::to_string(crop.y) + "," + std::to_string(crop.width) + "," +
           std::to_string(crop.height);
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
        throw ERefused({RefusalRule::ThemeNeeded, &target});
    if (s.games.empty())
        return {LoaderFilePath(target, std::nullopt, s.sdRoot, card)};
    std::vector<std::filesystem::path> paths;
    for (const std::filesystem::path& rom : s.games) {
        // Every ROM must be a GBA game, whichever name the loader uses.
        const std::string code = ReadGameCode(rom);
        std::string stem = code;
        if (target.perGame == PerGameNaming::RomName) {
            stem = rom.stem().string();
            if (const std::optional<std::string> problem = FatNameProblem(stem))
                throw Exception("The game " + DisplayName(rom) + " cannot name its border on a card: '" + stem +
                                "' " + *problem);
        }
        paths.push_back(LoaderFilePath(target, stem, s.sdRoot, card));
    }
    // Two ROMs of one game name one file, and so do names the card takes
    // for one.
    std::sort(paths.begin(), paths.end());
    std::set<std::string> named;
    std::erase_if(paths, [&named](const std::filesystem::path& path) { return !named.insert(CardPathKey(path)).second; });
    return paths;
}

// What one loader's run writes and what those files must not replace,
// every name checked before anything is made.
struct LoaderPlan {
    std::vector<std::filesystem::path> files;
    std::vector<ProtectedInput> inputs;
};

LoaderPlan PlanLoaderOutputs(const BorderSettings& s, const std::filesystem::path& picture)
{
    LoaderPlan plan;
    plan.files = LoaderOutputPaths(s);
    // No output may replace what the run reads, nor another output.
    plan.inputs = {{"the picture", picture}};
    for (const std::filesystem::path& rom : s.games)
        plan.inputs.push_back({"the game", rom});
    for (const std::filesystem::path& path : plan.files) {
        if (s.sdRoot)
            CheckOnCard(path, *s.sdRoot);
        CheckOutputName(path, plan.inputs);
        // On a card, or in a game's name, the file is the loader's place:
        // whatever else stands there is not ours to replace.
        if (s.sdRoot || !s.games.empty())
            CheckReplacesOnlyABorder(*s.target, path);
    }
    if (s.preview) {
        for (const std::filesystem::path& path : plan.files) {
            if (Same(path, *s.preview))
                throw Exception("The preview cannot be written to the border file " + DisplayName(path));
        }
        std::vector<ProtectedInput> inputs = plan.inputs;
        for (const std::filesystem::path& path : plan.files)
            inputs.push_back({"the border file", path});
        CheckOutputName(*s.preview, inputs);
    }
    return plan;
}

void RunLoaderTarget(const BorderSettings& s, const TPicture& picture, const JobReport& report)
{
    const LoaderPlan plan = PlanLoaderOutputs(s, picture.FileName());
    const BorderFrames made = RenderBorder(picture, s);
    // A palette loader's palette is chosen once, for the file and for what
    // the preview and the figures show.
    const LoaderBorder border = BorderForLoader(*s.target, made);
    const Bytes bytes = s.target->encode(border);

    // The preview's file first: a name it cannot take stops the run before
    // any border is written.
    std::vector<ProtectedInput> previewInputs = plan.inputs;
    for (const std::filesystem::path& path : plan.files)
        previewInputs.push_back({"the border file", path});
    std::optional<TPreviewFile> preview;
    if (s.preview)
        preview.emplace(*s.preview, previewInputs);

    const CleanupSignalsForRun cleanupHandlers;
    std::set<std::string> swept;
    for (const std::filesystem::path& path : plan.files) {
        const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
        if (!swept.insert(CardPathKey(folder)).second)
            continue;
        for (const std::filesystem::path& removed : RemoveLeftoverTemporaries(folder, s.sdRoot)) {
            if (report.removedLeftover)
                report.removedLeftover(removed);
        }
    }

    // One file after another, each complete before the next opens: a run of
    // any number of games holds a file or two open at a time.
    std::optional<CardFolders> folders;
    if (s.sdRoot)
        folders.emplace(*s.sdRoot);
    for (const std::filesystem::path& path : plan.files) {
        if (folders)
            folders->MakeFor(path);
        TOutputFile output(path, plan.inputs, TemporaryKind::Unnamed, s.sdRoot);
        output.Append(bytes);
        output.Commit();
        if (report.wrote)
            report.wrote(path);
    }
    if (folders)
        folders->Keep();
    // The preview and the figures show what the loader shows.
    if (!s.preview && !report.colourError && !report.palette)
        return;
    if (border.image) {
        // Shown as it is: no colour is cut, so there is no error to give.
        if (s.preview) {
            std::vector<ProtectedInput> inputs = plan.inputs;
            for (const std::filesystem::path& path : plan.files)
                inputs.push_back({"the border file", path});
            WriteScreenPreview(*s.preview, *border.image, s.previewScale.value_or(1), inputs);
            if (report.wrote)
                report.wrote(*s.preview);
        }
        return;
    }
    const std::vector<BorderRaster> shown = ShownFrames(border);
    if (preview) {
        preview->Write(shown, s.previewScale.value_or(1));
        if (report.wrote)
            report.wrote(*s.preview);
    }
    if (report.colourError)
        report.colourError(BorderColourError(shown, *made.screen));
    if (report.palette && border.indexed)
        report.palette(*border.indexed);
}

}  // namespace

std::optional<Refusal> SettingsProblem(const BorderSettings& s)
{
    if (s.background && !s.Converts())
        return Refusal{RefusalRule::BackgroundNeedsConversion};
    if (s.frames == 2 && s.target)
        return Refusal{RefusalRule::TwoFramesForLoader, s.target};
    if (s.frames == 2 && s.dither && *s.dither != DitherMode::None)
        return Refusal{RefusalRule::TwoFramesWithDither};
    if (s.crop && !s.Converts())
        return Refusal{RefusalRule::CropNeedsConversion};
    if (s.crop && (s.crop->width <= 0 || s.crop->height <= 0))
        return Refusal{RefusalRule::CropEmpty};
    if (s.previewScale && !s.preview)
        return Refusal{RefusalRule::PreviewScaleNeedsPreview};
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
    // A crop is counted in the picture as it is turned.
    const int width = s.turn.TurnedWidth(picture.Width(), picture.Height());
    const int height = s.turn.TurnedHeight(picture.Width(), picture.Height());
    if (s.crop && !AreaInside(*s.crop, width, height))
        throw Exception("The crop " + CropWords(*s.crop) + " does not lie inside the picture's " +
                        std::to_string(width) + " x " + std::to_string(height) + " pixels" +
                        (s.turn.quarterTurns % 2 ? " once turned" : ""));
    const Screen& screen = ScreenOf(s);
    try {
        if (!screen.Dithers()) {
            made.image = FitTurnedGraphicToScreen(*picture.Graphic(), s.turn, screen, fit,
                                                  s.background.value_or(DefaultBackground(fit)), s.crop);
            return made;
        }
        made.screen = FitTurnedGraphic(*picture.Graphic(), s.turn, fit, s.background.value_or(DefaultBackground(fit)),
                                       s.crop);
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

const Screen& ScreenOf(const BorderSettings& s) { return s.target ? *s.target->screen : kDsScreen; }

bool TargetDithers(const LoaderTarget* target) { return !target || target->screen->Dithers(); }

std::optional<ShownSize> ShownSizeFor(const BorderSettings& s) { return ShownSizeFor(s, ScreenOf(s)); }

std::optional<ShownSize> ShownSizeFor(const BorderSettings& s, const Screen& screen)
{
    // A crop is counted in the picture's own pixels, and a turn takes the
    // picture's pixels as they are: it is decoded whole.
    if (s.crop || !s.turn.IsNone())
        return std::nullopt;
    switch (s.fit.value_or(FitMode::None)) {
    case FitMode::None:
    case FitMode::Pixel:
        break;
    case FitMode::Contain:
        return ShownSize{screen.width, screen.height, false};
    case FitMode::Cover:
        return ShownSize{screen.width, screen.height, true, true};
    case FitMode::Stretch:
        return ShownSize{screen.width, screen.height, true};
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> CheckBorderOutputs(const BorderSettings& settings, const TPicture& picture)
{
    if (!settings.target)
        return {};
    return PlanLoaderOutputs(settings, picture.FileName()).files;
}

void RunBorderJob(const BorderSettings& settings, const TPicture& picture, const JobReport& report)
{
    if (settings.target)
        RunLoaderTarget(settings, picture, report);
    else
        RunCartridge(settings, picture, report);
}

void CheckReplacesOnlyABorder(const LoaderTarget& target, const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;  // nothing to replace, or what CheckOutputName refuses
    // An empty file loses nothing (and the web edition's copy of a card
    // holds its folders' files empty, by name alone).
    if (info.st_size == 0)
        return;
    bool isBorder = target.fileBytes == 0 || static_cast<std::uint64_t>(info.st_size) == target.fileBytes;
    if (isBorder && !target.fileSignature.empty()) {
        const TInputFile input(file);
        isBorder = input.Size() >= target.fileSignature.size();
        if (isBorder) {
            Bytes head(target.fileSignature.size());
            input.ReadAt(0, head);
            isBorder = std::equal(target.fileSignature.begin(), target.fileSignature.end(), head.begin());
        }
    }
    if (!isBorder)
        throw EFileError("Cannot replace file " + DisplayName(file) + " (it is not a " + std::string(target.loader) +
                         " border file; move it away first if it may go)");
}

LoaderBorder BorderForLoader(const LoaderTarget& target, const BorderFrames& made)
{
    if (!target.screen->Dithers()) {
        if (!made.image || made.image->screen != target.screen)
            throw Exception("The border was not made for " + std::string(target.screen->name));
        return LoaderBorder{{}, std::nullopt, made.image};
    }
    if (made.frames.empty())
        throw Exception("There is no picture to build from");
    if (target.halfSteps && made.frames.size() == 1 && made.screen) {
        const TwoFrames two = target.halfSteps(HalfStepRungs(*made.screen, made.dither));
        return PrepareLoaderBorder(target, {two.first, two.second}, made.remap);
    }
    if (made.frames.size() > (target.halfSteps ? 2u : 1u))
        throw ERefused({RefusalRule::TwoFramesForLoader, &target});
    return PrepareLoaderBorder(target, made.frames, made.remap);
}

BorderFile MakeBorderFile(const BorderTarget& target, const BorderFrames& made,
                          std::span<const std::uint8_t> templateImage, std::span<const std::uint8_t> loader)
{
    if (!target.loader) {
        if (made.frames.empty())
            throw Exception("There is no picture to build from");
        const BorderRaster* second = made.frames.size() > 1 ? &made.frames[1] : nullptr;
        return {AssembleBorderCartridge(templateImage, loader, made.frames[0], kTemplateFileName, kLoaderFileName,
                                        second),
                kOutputFileName};
    }
    return {target.loader->encode(BorderForLoader(*target.loader, made)), std::string(target.loader->defaultFile)};
}

}  // namespace tamarell
