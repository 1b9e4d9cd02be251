/*
 * Builds the output in memory in three steps: the template is examined, the changes are planned,
 * and the patches go over two padded copies of it. A template or loader that does not fit is
 * refused in the first two steps, before any output exists.
 */
#include "builder/CartridgeAssembly.h"

#include "builder/ChainPlan.h"
#include "builder/TemplateScan.h"

#include <string>

namespace tamarell {

CartridgeImage AssembleBorderCartridge(std::span<const std::uint8_t> templateImage,
                                       std::span<const std::uint8_t> loaderBlob, const BorderRaster& raster,
                                       std::string_view templateName, std::string_view loaderName,
                                       const BorderRaster* secondFrame)
{
    const TemplateReader fromMemory = MemoryReader(templateImage);
    const TemplateFacts facts =
        ExamineTemplate(templateImage.size(), fromMemory, std::string(templateName), secondFrame != nullptr);
    if (facts.chained)
        return CartridgeImage(templateImage.begin(), templateImage.end());
    const ChainPlan plan =
        PlanChain(facts, loaderBlob, raster, secondFrame, std::string(templateName), std::string(loaderName));

    CartridgeImage output;
    output.reserve(2 * plan.chainOffset);
    for (int copy = 0; copy < 2; ++copy) {
        output.insert(output.end(), templateImage.begin(), templateImage.end());
        // The fill starts the second copy on a word boundary: 198 bytes get 2 and it starts at
        // 200, while 200 bytes get 4.
        output.insert(output.end(), templateImage.begin(), templateImage.begin() + plan.fill);
    }
    for (const CartridgePatch& patch : plan.patches)
        PutBytes(output, patch.offset, patch.bytes);
    // Must follow the patches, since the game code written at 0xAC is among the bytes summed.
    FixComplementCheck(output);
    return output;
}

}  // namespace tamarell
