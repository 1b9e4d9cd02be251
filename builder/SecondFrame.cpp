/*
 * Adds a second frame to a finished cartridge image in memory, writing only after the last check
 * that can throw. The entry branch leads to the chained copy, and the marker search runs inside
 * that copy alone.
 */
#include "builder/SecondFrame.h"

#include "builder/ChainPlan.h"
#include "builder/TemplateScan.h"
#include "files/Exception.h"

namespace tamarell {

void PutSecondFrame(CartridgeImage& output, const BorderRaster& second)
{
    if (!IsChainedTemplate(output))
        throw Exception("A second frame goes only into a built cartridge, and this image is not one");
    const std::size_t chainOffset = kBranchBase + 4 * (GetLong(output, kEntryWordOffset) & kBranchFieldMask);
    const std::span<const std::uint8_t> payload = std::span<const std::uint8_t>(output).subspan(chainOffset);
    const TemplateReader fromPayload = MemoryReader(payload);
    const std::optional<std::size_t> rasterOffset = FindRasterOffset(payload.size(), fromPayload);
    if (!rasterOffset)
        throw Exception("The built cartridge has no image marker in its second copy");
    // The search counts from the start of the payload, so chainOffset goes in for the message and
    // is added again for both writes.
    const std::size_t flag = FindSecondFrameFlag(payload.size(), fromPayload, *rasterOffset, chainOffset);
    PutLong(output, chainOffset + flag, kSecondFramePresent);
    PutBytes(output, chainOffset + flag + kSecondFrameFlagBytes, RasterBytes(second));
}

}  // namespace tamarell
