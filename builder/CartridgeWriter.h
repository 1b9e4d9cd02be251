// The Create command's writer: the cartridge image streamed from the data
// files into the output file, which it replaces only when complete.
#pragma once

#include "builder/CartridgeFiles.h"
#include "raster/BorderRaster.h"

#include <filesystem>
#include <functional>

namespace tamarell {

// Builds the output from files without holding it in memory: the
// template's bytes are copied into the output by the kernel, and only the
// patched words, the raster and the loader are written from memory. Raises
// what AssembleBorderCartridge raises, the data files' open and read errors
// with their reason ("Cannot open file kestrin.dat (No such file or
// directory; looked for in ...)"), the raster's, and TOutputFile's (an output
// that is a folder, a device, or the same file as the picture, the template
// or the loader). Nothing is created or changed unless every input is good,
// and an earlier output is replaced only by a complete new one.
//
// `makeRaster` makes the border once the data files are known to open, so
// that their errors come first (the window's order); `picture` names the
// file it comes from, which the output is refused to replace.
void BuildBorderCartridge(const CartridgeFiles& files, const std::filesystem::path& picture,
                          const std::function<BorderRaster()>& makeRaster);

// The same build with a raster made beforehand (the command line's fitted
// and dithered border) and, for a two-frame border, the raster of the other
// frame; `picture` names the file they were made from, which the output is
// refused to replace as it is for the preview's picture.
void BuildBorderCartridge(const BorderRaster& raster, const CartridgeFiles& files,
                          const std::filesystem::path& picture, const BorderRaster* secondFrame = nullptr);

}  // namespace tamarell
