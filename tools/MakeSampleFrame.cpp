// Draws the window's starting picture and writes it as a bitmap file:
//   make-sample-frame pictures/sample-frame.bmp
// A 256 x 192 border band in a vertical teal-to-light-green gradient, the
// words "sample frame" in small black letters once on each side (turned a
// quarter on the left and right), around a yellow 240 x 160 centre at 8, 16.
#include "tools/BmpWriter.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

using tamarell::RGB;
using tamarell::TColor;

constexpr int kWidth = 256, kHeight = 192;
constexpr int kCentreLeft = 8, kCentreTop = 16, kCentreWidth = 240, kCentreHeight = 160;
constexpr TColor kCentre = RGB(255, 204, 0);
constexpr TColor kInk = RGB(0, 0, 0);

// A 5 x 7 font for the letters the caption needs, a row of text per string.
struct Glyph {
    char letter;
    std::array<std::string_view, 7> rows;
};
constexpr std::array kFont{
    Glyph{'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    Glyph{'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    Glyph{'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"}},
    Glyph{'p', {".....", ".....", "####.", "#...#", "####.", "#....", "#...."}},
    Glyph{'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    Glyph{'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    Glyph{'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
    Glyph{'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
};
constexpr std::string_view kCaption = "sample frame";
constexpr int kAdvance = 6;  // glyph width and one column of space
constexpr int kCaptionLength = static_cast<int>(kCaption.size()) * kAdvance - 1;

// Whether the caption, laid out left to right from (0, 0), inks (u, v).
bool CaptionInk(int u, int v)
{
    if (u < 0 || v < 0 || u >= kCaptionLength || v >= 7 || u % kAdvance == 5)
        return false;
    const char letter = kCaption[static_cast<std::size_t>(u / kAdvance)];
    for (const Glyph& glyph : kFont) {
        if (glyph.letter == letter)
            return glyph.rows[static_cast<std::size_t>(v)][static_cast<std::size_t>(u % kAdvance)] == '#';
    }
    return false;  // the space
}

TColor Gradient(int y)
{
    auto mix = [y](int top, int bottom) {
        return static_cast<unsigned>(std::lround(top + (bottom - top) * (y / double(kHeight - 1))));
    };
    return RGB(mix(3, 50), mix(173, 254), mix(177, 139));
}

TColor SampleFrame(int x, int y)
{
    if (x >= kCentreLeft && x < kCentreLeft + kCentreWidth && y >= kCentreTop && y < kCentreTop + kCentreHeight)
        return kCentre;
    const int across = (kWidth - kCaptionLength) / 2;
    const int down = (kHeight - kCaptionLength) / 2;
    const bool ink = CaptionInk(x - across, y - 4) ||                        // top, read left to right
                     CaptionInk(x - across, y - (kHeight - 12)) ||           // bottom
                     CaptionInk(kHeight - 1 - down - y, x - 1) ||            // left, read upwards
                     CaptionInk(y - down, kWidth - 2 - x);                   // right, read downwards
    return ink ? kInk : Gradient(y);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample-frame OUTPUT.bmp\n");
        return 2;
    }
    const auto bytes = tamarell::tools::MakeBmp24(kWidth, kHeight, SampleFrame);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
