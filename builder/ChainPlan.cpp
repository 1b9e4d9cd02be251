/*
 * Works out in memory every write that turns two plain copies of a template into a chained
 * cartridge. PlanChain fixes the fill and the second copy's offset, refuses a loader that would
 * run past the window, then lists the patches, whose order matters because later ones may overlay
 * earlier ones. Only the entry branch and the game code are written outside the second copy.
 */
#include "builder/ChainPlan.h"

#include "files/Exception.h"

namespace tamarell {
namespace {

// 1 to 4: a length that is already a multiple of 4 still gets 4 bytes.
std::size_t FillLength(std::size_t length) { return 4 - length % 4; }

CartridgePatch WordPatch(std::size_t offset, std::uint32_t value)
{
    CartridgePatch patch{offset, {}};
    PutLong(patch.bytes, 0, value);
    return patch;
}

}  // namespace

Bytes RasterBytes(const BorderRaster& raster)
{
    Bytes bytes(kRasterBytes);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        // The low byte goes first whatever the host's own byte order: 0x1234 becomes 0x34, 0x12.
        bytes[2 * i] = static_cast<std::uint8_t>(raster[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(raster[i] >> 8);
    }
    return bytes;
}

ChainPlan PlanChain(const TemplateFacts& facts, std::span<const std::uint8_t> loaderBlob, const BorderRaster& raster,
                    const BorderRaster* secondFrame, const std::string& templateName, const std::string& loaderName)
{
    ChainPlan plan;
    plan.fill = FillLength(facts.length);
    // The fill rounds the second copy up to a word boundary, which the branch's word count below
    // needs: a length of 1001 gets 3 bytes and 1000 gets 4, both giving 1004.
    plan.chainOffset = facts.length + plan.fill;
    const std::size_t loaderEnd = plan.chainOffset + kLoaderOffset + loaderBlob.size();
    if (loaderEnd > kCartridgeWindowBytes)
        throw Exception("The loader " + loaderName + " is too large for the template " + templateName +
                        " (the output would end at byte " + std::to_string(loaderEnd) + ", past the console's " +
                        std::to_string(kWindowMiB) + " MiB cartridge address window)");

    // The raster goes into the copy first; then the patches, in this order:
    // a long loader overwrites the pointer, and the saved entry word
    // overwrites the loader's bytes 4 to 7.
    const std::size_t chain = plan.chainOffset;
    if (facts.rasterOffset)
        plan.patches.push_back({chain + *facts.rasterOffset, RasterBytes(raster)});
    if (secondFrame && facts.secondFrameFlag) {
        plan.patches.push_back(WordPatch(chain + *facts.secondFrameFlag, kSecondFramePresent));
        plan.patches.push_back({chain + *facts.secondFrameFlag + kSecondFrameFlagBytes, RasterBytes(*secondFrame)});
    }
    const auto chainAddress = static_cast<std::uint32_t>(chain);
    // The branch holds its distance in words; the chained test and PutSecondFrame turn it back
    // into this offset.
    plan.patches.push_back(WordPatch(kEntryWordOffset, kBranchAlways | (chainAddress - kBranchBase) / 4));
    plan.patches.push_back(
        WordPatch(chain + kRelocationPointerOffset, chainAddress + kCartridgeBusBase + kRelocatedOffset));
    plan.patches.push_back({chain + kLoaderOffset, Bytes(loaderBlob.begin(), loaderBlob.end())});
    // The word comes from the template's own head, so it is the entry from before the branch
    // patch.
    plan.patches.push_back(WordPatch(chain + kSavedEntryOffset, GetLong(facts.head, kEntryWordOffset)));
    plan.patches.push_back(WordPatch(kGameCodeOffset, kGameCodePass));
    return plan;
}

}  // namespace tamarell
