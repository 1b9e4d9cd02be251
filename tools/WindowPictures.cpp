// Draws the window's own pictures into a folder:
//   grey-panel.bmp      the 240 x 160 game-screen panel, one flat grey
//   lcd-games.jpg       a 260 x 124 "photograph" of three handheld LCD games
//   application.ico     the 32 x 32, 16-colour application icon
// Everything here is drawn from shapes by this program; no outside picture,
// font or logo goes into them. Usage: tamarell-window-pictures OUTPUT_FOLDER
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/PictureWriters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace tamarell;
using tools::Bytes;

// --- The grey panel -------------------------------------------------------

constexpr int kPanelWidth = 240;
constexpr int kPanelHeight = 160;
constexpr std::uint8_t kPanelRed = 212, kPanelGreen = 208, kPanelBlue = 200;

Bytes GreyPanelBmp()
{
    return tools::MakeBmp24(kPanelWidth, kPanelHeight,
                            [](int, int) { return RGB(kPanelRed, kPanelGreen, kPanelBlue); });
}

// --- The photograph -------------------------------------------------------

constexpr int kPhotoWidth = 260;
constexpr int kPhotoHeight = 124;

struct Rgb {
    float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Shapes are signed distances in pixels: negative inside. Edges are blended
// over about one pixel, which gives smooth outlines without supersampling.
using Shape = std::function<float(float x, float y)>;
using Paint = std::function<Rgb(float x, float y, float distance)>;

Shape RoundRect(float left, float top, float right, float bottom, float radius)
{
    return [=](float x, float y) {
        const float cx = (left + right) / 2, cy = (top + bottom) / 2;
        const float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
        const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
        const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Shape Circle(float cx, float cy, float radius)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Paint Flat(Rgb colour)
{
    return [=](float, float, float) { return colour; };
}

class Photo {
public:
    Photo() : pixels_(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight) {}

    Rgb& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * kPhotoWidth + x]; }

    // Paints `paint` where `shape` covers, with `opacity`, blending the edge
    // over `softness` pixels (1 for a crisp edge, more for a shadow).
    void Fill(const Shape& shape, const Paint& paint, float opacity = 1.0f, float softness = 1.0f)
    {
        for (int y = 0; y < kPhotoHeight; ++y) {
            for (int x = 0; x < kPhotoWidth; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float d = shape(px, py);
                const float cover = Clamp01(0.5f - d / softness) * opacity;
                if (cover <= 0)
                    continue;
                At(x, y) = Mix(At(x, y), paint(px, py, d), cover);
            }
        }
    }

    Bytes Rgb8() const
    {
        Bytes out;
        out.reserve(pixels_.size() * 3);
        for (const Rgb& p : pixels_) {
            for (float c : {p.r, p.g, p.b})
                out.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 255.0f))));
        }
        return out;
    }

    std::vector<Rgb>& Pixels() { return pixels_; }

private:
    std::vector<Rgb> pixels_;
};

// A body lit from the top left: lighter along its upper edge, darker towards
// the bottom, with a thin bright bevel just inside the outline.
Paint LitBody(Rgb base, float top, float bottom)
{
    return [=](float, float y, float d) {
        const float t = Clamp01((y - top) / (bottom - top));
        Rgb colour = Scale(base, 1.12f - 0.3f * t);
        const float bevel = Clamp01(1.0f + d / 1.5f);
        return Mix(colour, Scale(base, 1.45f), bevel * (1.0f - t) * 0.6f);
    };
}

void DropShadow(Photo& photo, float left, float top, float right, float bottom, float radius)
{
    photo.Fill(RoundRect(left + 3, top + 4, right + 3, bottom + 4, radius + 2), Flat({20, 16, 12}), 0.55f, 6.0f);
}

constexpr Rgb kLcdBack{168, 178, 148};
constexpr Rgb kLcdInk{44, 50, 42};

// A seven-segment digit, `h` pixels high, its top-left at (x, y).
void Digit(Photo& photo, float x, float y, float h, int digit)
{
    static constexpr unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const float w = h * 0.55f, t = std::max(0.9f, h * 0.14f);
    const float half = h / 2;
    const struct {
        float l, tp, r, b;
    } bars[7] = {
        {x + t, y, x + w - t, y + t},                   // a
        {x + w - t, y + t, x + w, y + half},            // b
        {x + w - t, y + half, x + w, y + h - t},        // c
        {x + t, y + h - t, x + w - t, y + h},           // d
        {x, y + half, x + t, y + h - t},                // e
        {x, y + t, x + t, y + half},                    // f
        {x + t, y + half - t / 2, x + w - t, y + half + t / 2},  // g
    };
    for (int s = 0; s < 7; ++s) {
        if (kSegments[digit] & (1 << s))
            photo.Fill(RoundRect(bars[s].l, bars[s].tp, bars[s].r, bars[s].b, 0.3f), Flat(kLcdInk), 0.9f);
    }
}

// A little figure on the LCD: head, body, arms and legs as segments.
void Figure(Photo& photo, float x, float y, float size, bool armsUp)
{
    const float u = size / 10;
    photo.Fill(Circle(x + 5 * u, y + 1.5f * u, 1.5f * u), Flat(kLcdInk), 0.9f);
    photo.Fill(RoundRect(x + 4.3f * u, y + 3 * u, x + 5.7f * u, y + 7 * u, 0.4f), Flat(kLcdInk), 0.9f);
    const float armTop = armsUp ? y + 1.5f * u : y + 3.8f * u;
    photo.Fill(RoundRect(x + 2 * u, armTop, x + 3 * u, y + 5 * u, 0.4f), Flat(kLcdInk), 0.9f);
    photo.Fill(RoundRect(x + 7 * u, armTop, x + 8 * u, y + 5 * u, 0.4f), Flat(kLcdInk), 0.9f);
    photo.Fill(RoundRect(x + 3 * u, y + 7 * u, x + 4.3f * u, y + 10 * u, 0.4f), Flat(kLcdInk), 0.9f);
    photo.Fill(RoundRect(x + 5.7f * u, y + 7 * u, x + 7 * u, y + 10 * u, 0.4f), Flat(kLcdInk), 0.9f);
}

// The screen: a dark bezel, the grey-green glass with a faint reflection,
// a score and a scene of simple shapes.
void Screen(Photo& photo, float left, float top, float right, float bottom, int score, int scene)
{
    photo.Fill(RoundRect(left - 3, top - 3, right + 3, bottom + 3, 2.5f), Flat({38, 36, 40}));
    photo.Fill(RoundRect(left, top, right, bottom, 1.0f), [=](float x, float y, float) {
        const float glare = Clamp01(1.0f - std::abs((x - left) - (y - top) * 1.6f - 6) / 10) * 0.18f;
        return Mix(kLcdBack, Rgb{235, 240, 225}, glare);
    });
    const float h = std::min(8.0f, (bottom - top) / 4);
    for (int i = 0; i < 3; ++i) {
        const int digits[3] = {score / 100 % 10, score / 10 % 10, score % 10};
        Digit(photo, right - 3 - (3 - i) * (h * 0.55f + 1.5f), top + 2, h, digits[i]);
    }
    const float ground = bottom - 3;
    photo.Fill(RoundRect(left + 2, ground, right - 2, ground + 1, 0.2f), Flat(kLcdInk), 0.8f);
    const float size = (bottom - top) * 0.42f;
    switch (scene) {
    case 0:  // catching what falls
        Figure(photo, left + (right - left) * 0.3f, ground - size, size, true);
        for (int i = 0; i < 3; ++i)
            photo.Fill(Circle(left + 6 + i * (right - left - 12) / 3, top + 5 + i * 4, 1.6f), Flat(kLcdInk), 0.9f);
        break;
    case 1:  // a figure walking a line of stepping stones
        for (int i = 0; i < 4; ++i)
            photo.Fill(RoundRect(left + 4 + i * 9, ground - 3, left + 9 + i * 9, ground, 0.5f), Flat(kLcdInk), 0.8f);
        Figure(photo, left + 12, ground - 3 - size, size, false);
        break;
    default:  // two figures with a ball between them
        Figure(photo, left + 3, ground - size, size, false);
        Figure(photo, right - 3 - size, ground - size, size, true);
        photo.Fill(Circle((left + right) / 2, top + (bottom - top) * 0.45f, 2.0f), Flat(kLcdInk), 0.9f);
        break;
    }
}

void RoundButton(Photo& photo, float cx, float cy, float radius, Rgb colour)
{
    photo.Fill(Circle(cx + 0.8f, cy + 1.2f, radius + 0.6f), Flat({25, 20, 20}), 0.6f, 2.0f);
    photo.Fill(Circle(cx, cy, radius), [=](float x, float y, float) {
        const float light = Clamp01(1.0f - std::hypot(x - (cx - radius * 0.35f), y - (cy - radius * 0.4f)) / radius);
        return Mix(colour, Rgb{255, 245, 235}, light * 0.55f);
    });
}

void Cross(Photo& photo, float cx, float cy, float arm)
{
    const Rgb pad{30, 30, 34};
    photo.Fill(RoundRect(cx - arm + 0.8f, cy - arm / 3 + 1.2f, cx + arm + 0.8f, cy + arm / 3 + 1.2f, 1), Flat({20, 18, 18}),
               0.5f, 2.0f);
    photo.Fill(RoundRect(cx - arm, cy - arm / 3, cx + arm, cy + arm / 3, 1), LitBody(pad, cy - arm, cy + arm));
    photo.Fill(RoundRect(cx - arm / 3, cy - arm, cx + arm / 3, cy + arm, 1), LitBody(pad, cy - arm, cy + arm));
}

void SpeakerSlots(Photo& photo, float x, float y, Rgb body)
{
    for (int i = 0; i < 4; ++i)
        photo.Fill(RoundRect(x + i * 3, y, x + i * 3 + 1.2f, y + 7, 0.6f), Flat(Scale(body, 0.55f)));
}

Bytes LcdGamesRgb()
{
    Photo photo;
    // A cloth-covered table under a lamp at the upper left.
    for (int y = 0; y < kPhotoHeight; ++y) {
        for (int x = 0; x < kPhotoWidth; ++x) {
            const float fx = (x - 70.0f) / kPhotoWidth, fy = (y - 20.0f) / kPhotoHeight;
            const float light = 1.0f - 0.55f * Clamp01(std::hypot(fx, fy * 0.8f));
            photo.At(x, y) = Scale(Rgb{118, 92, 70}, light);
        }
    }

    // Left: a wide game with a champagne face and two red buttons.
    DropShadow(photo, 6, 30, 88, 94, 6);
    photo.Fill(RoundRect(6, 30, 88, 94, 6), LitBody({196, 178, 136}, 30, 94));
    photo.Fill(RoundRect(10, 34, 84, 90, 4), LitBody({172, 152, 110}, 34, 90), 0.5f);
    Screen(photo, 27, 41, 67, 72, 120, 0);
    Cross(photo, 17, 79, 6);
    RoundButton(photo, 76, 80, 4.2f, {196, 40, 36});
    RoundButton(photo, 76, 56, 3.2f, {196, 40, 36});
    SpeakerSlots(photo, 12, 42, {196, 178, 136});

    // Middle: an upright game in red with its screen at the top.
    DropShadow(photo, 98, 10, 162, 114, 7);
    photo.Fill(RoundRect(98, 10, 162, 114, 7), LitBody({176, 34, 42}, 10, 114));
    Screen(photo, 106, 19, 154, 57, 7, 1);
    Cross(photo, 114, 83, 8);
    RoundButton(photo, 147, 78, 5.0f, {236, 196, 60});
    RoundButton(photo, 138, 92, 4.0f, {236, 196, 60});
    photo.Fill(RoundRect(118, 102, 128, 105, 1.5f), Flat({70, 20, 24}));
    photo.Fill(RoundRect(132, 102, 142, 105, 1.5f), Flat({70, 20, 24}));

    // Right: a wide game in slate blue with an orange stripe.
    DropShadow(photo, 172, 34, 254, 98, 6);
    photo.Fill(RoundRect(172, 34, 254, 98, 6), LitBody({70, 102, 132}, 34, 98));
    photo.Fill(RoundRect(172, 88, 254, 92, 0), Flat({230, 128, 40}), 0.9f);
    Screen(photo, 193, 43, 233, 74, 305, 2);
    RoundButton(photo, 182, 66, 4.5f, {230, 128, 40});
    RoundButton(photo, 244, 66, 4.5f, {230, 128, 40});
    SpeakerSlots(photo, 238, 41, {70, 102, 132});

    // Film grain from a fixed sequence, so every build draws the same picture.
    std::uint32_t seed = 0x2545F491;
    for (Rgb& p : photo.Pixels()) {
        seed = seed * 1664525u + 1013904223u;
        const float grain = static_cast<float>((seed >> 24) & 0xFF) / 255.0f * 8.0f - 4.0f;
        p = {p.r + grain, p.g + grain, p.b + grain};
    }
    return photo.Rgb8();
}

constexpr int kPhotoQuality = 88;

Bytes LcdGamesJpeg()
{
    const Bytes rgb = LcdGamesRgb();
    return tools::MakeJpeg(kPhotoWidth, kPhotoHeight,
                           [&](int x, int y) {
                               const std::size_t at = (static_cast<std::size_t>(y) * kPhotoWidth + x) * 3;
                               return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
                           },
                           {.quality = kPhotoQuality});
}

// --- The icon -------------------------------------------------------------

constexpr int kIconSide = 32;
constexpr int kIconColours = 16;
// The usual 16-colour palette, as red, green, blue.
constexpr std::uint8_t kIconPalette[kIconColours][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};
enum IconColour : std::uint8_t { Black = 0, Teal = 6, Silver = 7, Grey = 8, Red = 9, Lime = 10, Yellow = 11, White = 15 };
constexpr int kTransparent = -1;

// A handheld game whose screen shows a coloured border around a yellow
// game picture: what the program makes.
std::vector<int> IconPixels()
{
    std::vector<int> pixels(kIconSide * kIconSide, kTransparent);
    auto at = [&](int x, int y) -> int& { return pixels[static_cast<std::size_t>(y) * kIconSide + x]; };
    auto fill = [&](int left, int top, int right, int bottom, int colour) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                at(x, y) = colour;
    };
    // Body with rounded corners and a dark outline.
    fill(3, 4, 28, 28, Black);
    fill(4, 5, 27, 27, Silver);
    for (auto [x, y] : {std::pair{3, 4}, {28, 4}, {3, 28}, {28, 28}})
        at(x, y) = kTransparent;
    fill(4, 5, 27, 5, White);
    fill(4, 5, 4, 27, White);
    fill(5, 27, 27, 27, Grey);
    fill(27, 6, 27, 27, Grey);
    // Screen: bezel, border band, game picture.
    fill(6, 7, 25, 20, Black);
    fill(7, 8, 24, 19, Teal);
    fill(7, 17, 24, 19, Lime);
    fill(9, 10, 22, 17, Yellow);
    // Cross pad and two buttons.
    fill(7, 23, 11, 23, Black);
    fill(9, 21, 9, 25, Black);
    fill(20, 23, 21, 24, Red);
    fill(24, 21, 25, 22, Red);
    return pixels;
}

Bytes ApplicationIco()
{
    const std::vector<int> pixels = IconPixels();
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * kIconSide + x]; };
    tools::IconImage image{.width = kIconSide, .height = kIconSide, .bitCount = 4};
    for (const auto& colour : kIconPalette)
        image.palette.push_back(RGB(colour[0], colour[1], colour[2]));
    image.pixelAt = [&](int x, int y) { return static_cast<std::uint32_t>(std::max(at(x, y), 0)); };
    image.maskedAt = [&](int x, int y) { return at(x, y) == kTransparent; };
    return tools::MakeIcon({image});
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: tamarell-window-pictures OUTPUT_FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = tools::WriteFile(folder / "grey-panel.bmp", GreyPanelBmp());
    ok = tools::WriteFile(folder / "lcd-games.jpg", LcdGamesJpeg()) && ok;
    ok = tools::WriteFile(folder / "application.ico", ApplicationIco()) && ok;
    if (!ok) {
        std::cerr << "tamarell-window-pictures: cannot write the pictures to " << folder.string() << "\n";
        return 1;
    }
    return 0;
}
