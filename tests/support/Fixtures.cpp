#include "tests/support/Fixtures.h"

#include "builder/BorderCartridge.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tamarell::test {
namespace {

class JpegLikeGraphic final : public TGraphic {
public:
    TGraphicKind Kind() const override { return TGraphicKind::Jpeg; }
    int Width() const override { return 256; }
    int Height() const override { return 192; }
};

}  // namespace

Bytes MakeTemplate(std::size_t length, const std::vector<std::size_t>& markers)
{
    CartridgeImage image(length);
    for (std::size_t i = 0; i < length; ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + 7);
    auto put = [&](std::size_t offset, std::uint32_t value) {
        if (offset + 4 <= length)
            PutLong(image, offset, value);
    };
    put(kEntryWordOffset, kFixtureEntryWord);
    put(kRelocationPointerOffset, kCartridgeBusBase + kRelocatedOffset);
    for (std::size_t marker : markers) {
        put(marker, kImageMarkerFirst);
        put(marker + 4, kImageMarkerSecond);
    }
    return image;
}

Bytes MakeRasterTemplate() { return MakeTemplate(0x208 + kRasterBytes, {0x200}); }

TImage BitmapImage(int width, int height, const std::function<TColor(int x, int y)>& colourAt)
{
    auto bitmap = std::make_shared<TBitmap>(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            bitmap->ScanLine(y)[x] = colourAt(x, y);
    }
    TImage image;
    image.Picture.SetGraphic(bitmap);
    return image;
}

TImage NonBitmapImage()
{
    TImage image;
    image.Picture.SetGraphic(std::make_shared<JpegLikeGraphic>());
    return image;
}

Bytes ReadFile(const std::filesystem::path& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + name.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& name, const Bytes& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + name.string());
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tamarell::test
