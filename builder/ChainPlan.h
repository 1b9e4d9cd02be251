// What a build writes for a template that is not yet chained, worked out
// before anything is written: where the chained copy goes and the patches
// over the two plain copies. Pure; the in-memory assembly and the streamed
// writer both carry it out.
#pragma once

#include "builder/TemplateScan.h"
#include "raster/BorderRaster.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tamarell {

// A raster as the console reads it: its words, least significant byte first.
Bytes RasterBytes(const BorderRaster& raster);

// One write over the two plain copies of the template.
struct CartridgePatch {
    std::size_t offset;
    Bytes bytes;
};

// The output of a template that is not chained: the template and `fill` of
// its first bytes, twice, then `patches` written over them in order, then
// the header's complement byte recomputed from the result.
struct ChainPlan {
    std::size_t fill = 0;
    std::size_t chainOffset = 0;
    std::vector<CartridgePatch> patches;
};

// The plan for a template that is not chained, the raster (and the second
// frame, where the template has its place) going into the chained copy.
// Raises Exception, naming the files as given, when the loader would end
// past the cartridge window.
ChainPlan PlanChain(const TemplateFacts& facts, std::span<const std::uint8_t> loaderBlob, const BorderRaster& raster,
                    const BorderRaster* secondFrame, const std::string& templateName, const std::string& loaderName);

}  // namespace tamarell
