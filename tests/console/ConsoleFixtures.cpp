/*
 * Gives the console tests their inputs and expected results: it joins the assembled template and
 * loader with a picture's raster into a cartridge, reads a raster back out of one, and works out
 * the preview a raster should give. Pictures are listed as named factories, so a lookup by name
 * makes just the one it needs. The file bytes and the label table are loaded on first use and
 * shared from then on.
 */
#include "tests/console/ConsoleFixtures.h"

#include "builder/BorderCartridge.h"
#include "tests/support/Fixtures.h"
#include "pictures/SampleFrame.h"

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace tamarell::test {
namespace {

// Finds the two marker words side by side, at a multiple of 4 bytes from `from`, and gives the
// offset just past them. A start beyond the end finds nothing.
std::optional<std::size_t> FindRaster(const Bytes& image, std::size_t from)
{
    for (std::size_t offset = from; offset + 8 <= image.size(); offset += 4) {
        if (GetLong(image, offset) == kImageMarkerFirst && GetLong(image, offset + 4) == kImageMarkerSecond)
            return offset + 8;
    }
    return std::nullopt;
}

}  // namespace

const Bytes& BuiltTemplate()
{
    static const Bytes bytes = ReadFile(TAMARELL_TEMPLATE_FILE);
    return bytes;
}

std::filesystem::path BuiltTemplatePath() { return TAMARELL_TEMPLATE_FILE; }

std::size_t TemplateLabelOffset(const std::string& label)
{
    // Filled once, on the first call. If filling it throws, the table stays unset and the next
    // call runs nm again.
    static const std::map<std::string, std::size_t> labels = [] {
        const std::string command = std::string("'") + TAMARELL_ARM_NM + "' '" + TAMARELL_TEMPLATE_ELF + "'";
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            throw std::runtime_error("cannot run " + command);
        std::string listing;
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, pipe))
            listing += chunk;
        // popen succeeds even when the shell cannot find nm; that shows only here, in the exit
        // status.
        if (pclose(pipe) != 0)
            throw std::runtime_error(command + " failed");
        // Lines of "address type name"; code and data labels lie in the
        // cartridge window.
        std::map<std::string, std::size_t> found;
        std::istringstream lines(listing);
        std::string address;
        std::string type;
        std::string name;
        while (lines >> address >> type >> name) {
            const std::size_t value = std::stoul(address, nullptr, 16);
            // The lower bound also keeps the unsigned subtraction from wrapping round.
            if ((type == "t" || type == "T") && value >= kCartridgeBusBase)
                found[name] = value - kCartridgeBusBase;
        }
        return found;
    }();
    const auto at = labels.find(label);
    if (at == labels.end())
        throw std::runtime_error("the template has no label " + label);
    return at->second;
}

const Bytes& BuiltLoader()
{
    static const Bytes bytes = ReadFile(TAMARELL_LOADER_FILE);
    return bytes;
}

void PrintTo(const NamedPicture& picture, std::ostream* out) { *out << picture.Name; }

std::vector<NamedPicture> BorderPictures()
{
    return {
        {"SampleFrame",
         [] {
             TImage image;
             image.Picture.LoadFromBytes("bmp", SampleFrameBmp());
             return image;
         }},
        {"Gradient",
         [] {
             // Red ramps along each run of 32 columns and green along each
             // run of 32 rows, one 5-bit step a pixel; blue counts the runs.
             // Neighbours always differ, so a preview that takes the wrong
             // source row or column shows.
             return BitmapImage(kRasterWidth, kRasterHeight, [](int x, int y) {
                 // Pixel (40, 70) lies in run 1 across and 2 down: 1 | 2 << 3 = 17, so blue is
                 // 136, with red 64 and green 48.
                 const auto run = static_cast<unsigned>(x / 32 | (y / 32 % 4) << 3);
                 return RGB(static_cast<unsigned>(x % 32 * 8), static_cast<unsigned>(y % 32 * 8), run * 8);
             });
         }},
        {"SmallerThanTheScreen",
         [] {
             // Outside its 100 x 60 pixels the raster is white.
             return BitmapImage(100, 60, [](int x, int y) {
                 return RGB(static_cast<unsigned>(x * 2), 40, static_cast<unsigned>(y * 4));
             });
         }},
    };
}

BorderRaster NamedRaster(const std::string& name)
{
    for (const NamedPicture& picture : BorderPictures()) {
        if (picture.Name == name)
            return CaptureBorderRaster(picture.Make().Picture);
    }
    throw std::runtime_error("no test picture named " + name);
}

Bytes BuildCartridge(const BorderRaster& raster)
{
    return AssembleBorderCartridge(BuiltTemplate(), BuiltLoader(), raster);
}

BorderRaster RasterInCartridge(const Bytes& image)
{
    std::size_t from = 0;
    if (IsChainedTemplate(image)) {
        // The low 24 bits count 4-byte words from kBranchBase, so a field of 0x10 starts the
        // search 64 bytes past it. A search from 0 could stop at a marker in the head instead.
        const std::uint32_t field = GetLong(image, kEntryWordOffset) & 0x00FFFFFF;
        from = kBranchBase + 4 * field;
    }
    const std::optional<std::size_t> offset = FindRaster(image, from);
    if (!offset || *offset + kRasterBytes > image.size())
        throw std::runtime_error("no image marker with room for the raster");
    BorderRaster raster;
    // Each word is stored low byte first: bytes 0x34, 0x12 give 0x1234.
    for (std::size_t i = 0; i < raster.size(); ++i)
        raster[i] = static_cast<std::uint16_t>(image[*offset + 2 * i] | image[*offset + 2 * i + 1] << 8);
    return raster;
}

std::vector<std::uint16_t> ExpectedGbaPreview(const BorderRaster& raster)
{
    std::vector<std::uint16_t> preview(kGbaWidth * kGbaHeight);
    for (int y = 0; y < kGbaHeight; ++y) {
        // Integer division drops one source column in 16 and one row in 6: x = 14 reads column 14
        // and x = 15 column 16, while y = 4 reads row 4 and y = 5 row 6.
        for (int x = 0; x < kGbaWidth; ++x)
            preview[y * kGbaWidth + x] = raster[(y * 6 / 5) * kRasterWidth + x * 16 / 15] & 0x7FFF;
    }
    return preview;
}

std::string DescribeColour(std::uint16_t colour)
{
    char text[40];
    std::snprintf(text, sizeof text, "(r %u, g %u, b %u)", colour & 31u, (colour >> 5) & 31u, (colour >> 10) & 31u);
    return text;
}

}  // namespace tamarell::test
