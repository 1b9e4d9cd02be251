// The built template and loader, the pictures the console tests use, and
// what a console should show for a border picture.
#pragma once

#include "files/FileRoutines.h"
#include "pictures/Picture.h"
#include "raster/BorderRaster.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tamarell::test {

// "kestrin.dat" and "test.bin" as this build assembled them, and where.
const Bytes& BuiltTemplate();
const Bytes& BuiltLoader();
std::filesystem::path BuiltTemplatePath();

// The offset in the built template of one of its labels (kestrin.s), read
// from the linked program with arm-none-eabi-nm. Throws when it has none.
std::size_t TemplateLabelOffset(const std::string& label);

// A border picture under a name that reads well in a test's name.
struct NamedPicture {
    std::string Name;
    std::function<TImage()> Make;
};

// Test names show the picture's name, not its bytes.
void PrintTo(const NamedPicture& picture, std::ostream* out);

// The pictures every emulator test runs: the sample frame, a gradient that
// differs in every row and column, and a picture smaller than the screen.
std::vector<NamedPicture> BorderPictures();

// The raster of the picture of that name in BorderPictures().
BorderRaster NamedRaster(const std::string& name);

// "border.ds.gba" as our builder makes it from the built template and
// loader and the picture's raster.
Bytes BuildCartridge(const BorderRaster& raster);

// The raster behind the first image marker of `image`, read from its
// appended copy when `image` is chained, from its head otherwise.
BorderRaster RasterInCartridge(const Bytes& image);

// The GBA preview of a raster: 240 x 160 colour words without bit 15,
// source column x * 16 / 15 and row y * 6 / 5.
inline constexpr int kGbaWidth = 240;
inline constexpr int kGbaHeight = 160;
std::vector<std::uint16_t> ExpectedGbaPreview(const BorderRaster& raster);

// 5-bit red, green and blue of a colour word, for readable failures.
std::string DescribeColour(std::uint16_t colour);

}  // namespace tamarell::test
