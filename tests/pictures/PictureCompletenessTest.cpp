// A picture file cut short is refused from its bytes, whatever its kind and
// wherever it is cut; a file whose picture is whole still loads, pixel for
// pixel the same as the whole file.
#include "pictures/PictureCompleteness.h"

#include "files/Exception.h"
#include "pictures/Picture.h"
#include "tests/support/Messages.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamarell {
namespace {

using tools::Bytes;

std::uint32_t Colours(int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 7) << 8 | static_cast<std::uint32_t>(y * 9); }

struct KindCase {
    const char* name;  // the file's name, with its kind's extension
    const char* kind;  // as messages name it
    Bytes whole;
    bool lastByteMatters;  // whether the file's last byte is needed for its picture
};

std::vector<KindCase> WholeFiles()
{
    tools::GifLayout gif;
    gif.width = 24;
    gif.height = 16;
    gif.palette = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    gif.indexAt = [](int, int x, int y) { return (x / 3 + y) % 4; };
    return {
        {"photo.jpg", "JPEG", tools::MakeJpeg(24, 16, [](int x, int y) { return RGB(x * 10, y * 15, 90); }), true},
        {"progressive.jpg", "JPEG",
         tools::MakeJpeg(24, 16, [](int x, int y) { return RGB(x * 10, y * 15, 90); }, {.progressive = true}), true},
        {"art.png", "PNG", tools::MakePng(24, 16, Colours), false},  // the last byte is the end chunk's
        {"anim.gif", "GIF", tools::WriteGif(gif), false},            // the trailer
        {"web.webp", "WebP", tools::MakeWebp(24, 16, Colours), true},
    };
}

Bytes Cut(const Bytes& whole, std::size_t length) { return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)); }

// The picture's pixels as loaded, or nothing when it is refused (`refusal`
// then holds why).
std::optional<std::vector<std::uint32_t>> Loaded(const std::string& name, const Bytes& file, std::string& refusal)
{
    TPicture picture;
    try {
        picture.LoadFromBytesByContent(name, file);
    } catch (const EInvalidGraphic& error) {
        refusal = error.what();
        return std::nullopt;
    }
    const auto* pixels = dynamic_cast<const TPixelGraphic*>(picture.Graphic());
    if (!pixels)
        return std::vector<std::uint32_t>{};
    std::vector<std::uint32_t> words;
    for (int y = 0; y < pixels->Height(); ++y)
        words.insert(words.end(), pixels->ScanLine(y), pixels->ScanLine(y) + pixels->Width());
    return words;
}

TEST(PictureCompleteness, ACutFileIsRefusedAsIncompleteAndAWholeOneLoads)
{
    for (const KindCase& c : WholeFiles()) {
        SCOPED_TRACE(c.name);
        const PictureKind& kind = PictureKindOf(c.whole, std::filesystem::path(c.name).extension().string());
        EXPECT_EQ(WhereCutShort(kind, c.whole), std::nullopt);
        std::string refusal;
        ASSERT_TRUE(Loaded(c.name, c.whole, refusal)) << refusal;

        const std::string incomplete = std::string(c.name) + ": " + c.kind + " image is incomplete (";
        const Bytes half = Cut(c.whole, c.whole.size() / 2);
        EXPECT_FALSE(Loaded(c.name, half, refusal));
        EXPECT_TRUE(refusal.starts_with(incomplete)) << refusal;
        EXPECT_TRUE(refusal.ends_with("); copy the whole file again")) << refusal;

        const Bytes lastByteGone = Cut(c.whole, c.whole.size() - 1);
        refusal.clear();
        EXPECT_EQ(!Loaded(c.name, lastByteGone, refusal), c.lastByteMatters) << refusal;
        if (c.lastByteMatters) {
            EXPECT_TRUE(refusal.starts_with(incomplete)) << refusal;
        }
    }
}

// Cut anywhere, a file never loads as another picture than the whole one
// (a grey or white part where its data ends): it is refused, or it is all
// there.
TEST(PictureCompleteness, CutAnywhereAFileGivesItsWholePictureOrNone)
{
    for (const KindCase& c : WholeFiles()) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        const std::optional<std::vector<std::uint32_t>> whole = Loaded(c.name, c.whole, refusal);
        ASSERT_TRUE(whole) << refusal;
        for (std::size_t length = 1; length < c.whole.size(); ++length) {
            const std::optional<std::vector<std::uint32_t>> cut = Loaded(c.name, Cut(c.whole, length), refusal);
            if (cut) {
                EXPECT_EQ(*cut, *whole) << "cut to " << length << " of " << c.whole.size() << " bytes";
            }
        }
    }
}

}  // namespace
}  // namespace tamarell
