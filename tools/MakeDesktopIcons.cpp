// Draws the desktop's application icons from the window's own icon: the
// 32 x 32 image of application.ico (tools/WindowPictures.cpp draws it),
// scaled by whole steps of nearest neighbour, or halved by taking every
// other pixel, so that each size keeps the crisp look of the original.
//
// Usage: tamarell-desktop-icons APPLICATION_ICO OUTPUT_FOLDER
// writes OUTPUT_FOLDER/<n>x<n>/apps/tamarell.png for each size in kSizes,
// the layout of the icon theme's folders.
#include "files/FileRoutines.h"
#include "pictures/IconDecoder.h"
#include "tools/ByteWriter.h"
#include "tools/PictureWriters.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace {

using namespace tamarell;

// The sizes desktops look for in the hicolor theme.
constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};
constexpr int kSourceSide = 32;
// The window's icon file is a few kilobytes; anything far larger is not it.
constexpr std::size_t kMaxIconBytes = 1 << 20;

bool WriteSize(const TIcon& icon, int side, const std::filesystem::path& folder)
{
    const std::filesystem::path target = folder / (std::to_string(side) + "x" + std::to_string(side)) / "apps";
    std::error_code error;
    std::filesystem::create_directories(target, error);
    if (error)
        return false;
    const tools::Bytes png = tools::MakePng(side, side, [&](int x, int y) {
        // Nearest neighbour: the source pixel under this pixel's centre.
        const int sx = (2 * x + 1) * kSourceSide / (2 * side);
        const int sy = (2 * y + 1) * kSourceSide / (2 * side);
        return icon.ScanLine(sy)[sx];
    });
    return tools::WriteFile(target / "tamarell.png", png);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: tamarell-desktop-icons APPLICATION_ICO OUTPUT_FOLDER\n";
        return 2;
    }
    try {
        const Bytes file = ReadWholeFile(argv[1], kMaxIconBytes);
        const std::unique_ptr<TIcon> icon = DecodeIcon(file);
        if (icon->Width() != kSourceSide || icon->Height() != kSourceSide || !icon->Png().empty()) {
            std::cerr << "tamarell-desktop-icons: " << argv[1] << " has no 32 x 32 image to scale\n";
            return 1;
        }
        for (int side : kSizes) {
            if (!WriteSize(*icon, side, argv[2])) {
                std::cerr << "tamarell-desktop-icons: cannot write the " << side << " x " << side << " icon under "
                          << argv[2] << "\n";
                return 1;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "tamarell-desktop-icons: " << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
