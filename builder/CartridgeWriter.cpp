#include "builder/CartridgeWriter.h"

#include "builder/ChainPlan.h"
#include "builder/TemplateScan.h"
#include "files/FileRoutines.h"

#include <array>
#include <string>

namespace tamarell {
namespace {

// The build, with the raster made once the data files are known to open (so
// that their errors come first) by `makeRaster`; `picture` names the file it
// came from, which the output must never replace.
template <typename MakeRaster>
void BuildFromRaster(const CartridgeFiles& files, const std::filesystem::path& picture, MakeRaster makeRaster,
                     const BorderRaster* secondFrame = nullptr)
{
    const std::string templateName = DisplayName(files.Template);
    const TInputFile templateFile = WithDataFileErrors(files.Template, kTemplateFileName, files.DataFolders,
                                                       [&] { return TInputFile(files.Template); });
    const Bytes loaderBlob = WithDataFileErrors(files.Loader, kLoaderFileName, files.DataFolders,
                                                [&] { return ReadWholeFile(files.Loader, kMaxLoaderBytes); });
    const BorderRaster raster = makeRaster();

    const TemplateReader fromFile = [&](std::size_t offset, std::span<std::uint8_t> into) {
        WithDataFileErrors(files.Template, kTemplateFileName, files.DataFolders,
                           [&] { templateFile.ReadAt(offset, into); });
    };
    const TemplateFacts facts =
        ExamineTemplate(static_cast<std::size_t>(templateFile.Size()), fromFile, templateName, secondFrame != nullptr);
    const ChainPlan plan =
        facts.chained ? ChainPlan{}
                      : PlanChain(facts, loaderBlob, raster, secondFrame, templateName, DisplayName(files.Loader));

    // Every input is good: only now is anything created.
    const ProtectedInput inputs[] = {
        {"the picture", picture},
        {"the template", files.Template},
        {"the loader", files.Loader},
    };
    TOutputFile output(files.Output, inputs);
    if (facts.chained) {
        output.AppendCopy(templateFile, facts.length);
        output.Commit();
        return;
    }
    const std::span<const std::uint8_t> fill(facts.head.data(), plan.fill);
    for (int copy = 0; copy < 2; ++copy) {
        output.AppendCopy(templateFile, facts.length);
        output.Append(fill);
    }
    for (const CartridgePatch& patch : plan.patches)
        output.WriteAt(patch.offset, patch.bytes);
    // Last, the complement byte, from the header as the file now holds it.
    std::array<std::uint8_t, kComplementOffset - kTitleOffset> header{};
    output.ReadAt(kTitleOffset, header);
    const std::uint8_t check = ComplementCheck(header);
    output.WriteAt(kComplementOffset, std::span(&check, 1));
    output.Commit();
}

}  // namespace

void BuildBorderCartridge(const CartridgeFiles& files, const std::filesystem::path& picture,
                          const std::function<BorderRaster()>& makeRaster)
{
    BuildFromRaster(files, picture, makeRaster);
}

void BuildBorderCartridge(const BorderRaster& raster, const CartridgeFiles& files,
                          const std::filesystem::path& picture, const BorderRaster* secondFrame)
{
    BuildFromRaster(files, picture, [&] { return raster; }, secondFrame);
}

}  // namespace tamarell
