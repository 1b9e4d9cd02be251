/*
 * Builds the templates, pictures and files that tests feed to the cartridge builder, and reads
 * back what a run left on disk. Templates and pictures are made in memory from sizes and colour
 * functions. The file helpers throw std::runtime_error when a file can't be opened, so a broken
 * setup stops the test, and the folder listings are sorted so that they compare equal whatever
 * order the file system gives.
 */
#include "tests/support/Fixtures.h"

#include "builder/BorderCartridge.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tamarell::test {
namespace {

// Has a kind and a size but no pixels of its own.
class JpegLikeGraphic final : public TGraphic {
public:
    TGraphicKind Kind() const override { return TGraphicKind::Jpeg; }
    int Width() const override { return 256; }
    int Height() const override { return 192; }
};

}  // namespace

const Bytes kFixtureLoader(20, 0x55);

// Goes through the builder's own assembly, so a match shows that a build from files agrees with
// one in memory, not that the assembly itself is right.
CartridgeImage ExpectedCartridge(const TImage& picture)
{
    return AssembleBorderCartridge(MakeRasterTemplate(), kFixtureLoader, CaptureBorderRaster(picture.Picture));
}

// The two marker words take 8 bytes, the zeroed flag follows, and `room` bytes end the template. A
// `room` below kRasterBytes makes it too short for a second raster.
Bytes TwoFrameTemplate(std::size_t room)
{
    Bytes templ = MakeTemplate(kSecondMarker + 8 + kSecondFrameFlagBytes + room, {0x200});
    PutLong(templ, kSecondMarker, kSecondFrameMarkerFirst);
    PutLong(templ, kSecondMarker + 4, kSecondFrameMarkerSecond);
    PutLong(templ, kSecondMarker + 8, 0);
    return templ;
}

// Works on its own copy and never grows it: `offset` plus the number of bytes must stay within the
// file.
Bytes Patched(Bytes file, std::size_t offset, std::initializer_list<std::uint8_t> bytes)
{
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
    return file;
}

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
    // A failed open also ends here, as writing to a failed stream does nothing.
    if (!out)
        throw std::runtime_error("cannot write " + name.string());
}

void WriteFileAndFolders(const std::filesystem::path& name, const Bytes& bytes)
{
    // A bare file name has no parent folder to make.
    if (name.has_parent_path())
        std::filesystem::create_directories(name.parent_path());
    WriteFile(name, bytes);
}

void WriteFileAndFolders(const std::filesystem::path& name, std::string_view text)
{
    WriteFileAndFolders(name, Bytes(text.begin(), text.end()));
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Folders are walked but not listed, so an empty one goes unnoticed here, though FolderEntries
// would name it.
std::vector<std::string> FilesUnder(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Orientations 5 to 8 swap the axes, so x then runs up to storedHeight - 1. With 6 and a stored 4
// x 3, the shown picture is 3 x 4: its (0, 0) is stored at (0, 2) and its (2, 0) at (0, 0). Values
// outside 2 to 8 leave the position as it is.
std::pair<int, int> StoredPixelOf(int orientation, int storedWidth, int storedHeight, int x, int y)
{
    switch (orientation) {
    case 2: return {storedWidth - 1 - x, y};
    case 3: return {storedWidth - 1 - x, storedHeight - 1 - y};
    case 4: return {x, storedHeight - 1 - y};
    case 5: return {y, x};
    case 6: return {y, storedHeight - 1 - x};
    case 7: return {storedWidth - 1 - y, storedHeight - 1 - x};
    case 8: return {storedWidth - 1 - y, x};
    default: return {x, y};
    }
}

}  // namespace tamarell::test
