/*
 * Builds bitmap files in memory from a described layout. MakeBmp gathers the information header,
 * masks and palette in one buffer first, because the pixel offset in the file header depends on
 * their length, and then appends the pixel bytes exactly as given. MakeBmp24 turns a colour
 * function into padded rows and hands them to MakeBmp.
 */
#include "tools/BmpWriter.h"

#include "tools/ByteWriter.h"

namespace tamarell::tools {
Bytes MakeBmp(const BmpLayout& layout)
{
    Bytes header;
    if (layout.headerBytes == 12) {
        Put32(header, 12);
        Put16(header, static_cast<unsigned>(layout.width));
        Put16(header, static_cast<unsigned>(layout.height));
        Put16(header, 1);
        Put16(header, static_cast<unsigned>(layout.bitCount));
    } else {
        Put32(header, layout.headerBytes);
        Put32(header, static_cast<std::uint32_t>(layout.width));
        Put32(header, static_cast<std::uint32_t>(layout.height));
        Put16(header, 1);
        Put16(header, static_cast<unsigned>(layout.bitCount));
        Put32(header, layout.compression);
        Put32(header, static_cast<std::uint32_t>(layout.pixels.size()));
        Put32(header, 2835);  // 72 dots per inch
        Put32(header, 2835);
        Put32(header, static_cast<std::uint32_t>(layout.palette.size()));
        Put32(header, 0);
        // Headers above 40 bytes hold the masks from offset 40 on, ahead of the zero fill below. A
        // 40-byte header gets them after itself, so three masks move the pixels from 54 to 66.
        for (std::uint32_t mask : layout.masks) {
            if (layout.headerBytes > 40)
                Put32(header, mask);
        }
        header.resize(layout.headerBytes, 0);
        if (layout.headerBytes == 40) {
            for (std::uint32_t mask : layout.masks)
                Put32(header, mask);
        }
    }
    for (TColor colour : layout.palette) {
        header.push_back(static_cast<std::uint8_t>(colour >> 16));
        header.push_back(static_cast<std::uint8_t>(colour >> 8));
        header.push_back(static_cast<std::uint8_t>(colour));
        // Only the palette of the 12-byte header has 3-byte entries; the others pad each to four.
        if (layout.headerBytes != 12)
            header.push_back(0);
    }

    Bytes file{'B', 'M'};
    const std::uint32_t pixelsAt = static_cast<std::uint32_t>(14 + header.size());
    Put32(file, static_cast<std::uint32_t>(pixelsAt + layout.pixels.size()));
    Put32(file, 0);
    Put32(file, pixelsAt);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), layout.pixels.begin(), layout.pixels.end());
    return file;
}

Bytes MakeBmp24(int width, int height, const std::function<TColor(int x, int y)>& colourAt)
{
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    // Rounds a row up to a multiple of four bytes: 5 pixels need 15 and take 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    // The bottom row goes first, as a positive height promises.
    for (int row = height - 1; row >= 0; --row) {
        const std::size_t start = layout.pixels.size();
        for (int x = 0; x < width; ++x) {
            const TColor colour = colourAt(x, row);
            layout.pixels.push_back(static_cast<std::uint8_t>(colour >> 16));
            layout.pixels.push_back(static_cast<std::uint8_t>(colour >> 8));
            layout.pixels.push_back(static_cast<std::uint8_t>(colour));
        }
        layout.pixels.resize(start + stride, 0);
    }
    return MakeBmp(layout);
}

}  // namespace tamarell::tools
