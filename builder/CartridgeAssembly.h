// The cartridge image built in memory from the template's, the loader's and
// the raster's bytes: pure, and the reference for what the streamed writer
// (CartridgeWriter.h) puts in the output file.
#pragma once

#include "builder/CartridgeFiles.h"
#include "builder/CartridgeHeader.h"
#include "raster/BorderRaster.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace tamarell {

// The whole output for the given inputs, in memory: the reference for what
// BuildBorderCartridge writes. Raises Exception, naming the template and the
// loader as `templateName` and `loaderName`, for a template that is too short,
// one whose output would not fit the cartridge window (too long to chain, a
// chained one longer than the window, or a loader that would end past it),
// and one whose image marker is not followed by room for the raster. With
// `secondFrame`, that raster goes behind the template's second marker and
// its flag is set; a template without that place is refused:
//   "The template has no place for a second frame (no second marker after its picture)"
//   "The second frame's marker at offset N is not followed by room for the 98304-byte picture"
// (a chained template is still copied unchanged).
CartridgeImage AssembleBorderCartridge(std::span<const std::uint8_t> templateImage,
                                       std::span<const std::uint8_t> loaderBlob, const BorderRaster& raster,
                                       std::string_view templateName = kTemplateFileName,
                                       std::string_view loaderName = kLoaderFileName,
                                       const BorderRaster* secondFrame = nullptr);

}  // namespace tamarell
