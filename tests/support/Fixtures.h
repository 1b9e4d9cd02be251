// Small inputs built in code: templates, pictures and file helpers.
#pragma once

#include "builder/BorderCartridge.h"
#include "builder/CartridgeHeader.h"
#include "files/FileRoutines.h"
#include "pictures/Graphics.h"
#include "pictures/Picture.h"
#include "tools/TemplateWriter.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamarell::test {

// The fixture templates are the tools' own, shared with the fuzzing seeds.
using tools::kFixtureEntryWord;
using tools::MakeRasterTemplate;
using tools::MakeTemplate;

// The loader every build-from-files test writes beside the raster template:
// longer than 8 bytes, so that the saved entry word overwrites part of it.
extern const Bytes kFixtureLoader;

// What a build from MakeRasterTemplate(), kFixtureLoader and `picture` writes.
CartridgeImage ExpectedCartridge(const TImage& picture);

// A template with the raster's marker at 0x200 and, past the raster, the
// second frame's marker (at kSecondMarker), its flag word and `room` bytes
// for the second raster.
inline constexpr std::size_t kSecondMarker = 0x208 + kRasterBytes + 0x10;
Bytes TwoFrameTemplate(std::size_t room = kRasterBytes);

// `file` with `bytes` written over it at `offset`.
Bytes Patched(Bytes file, std::size_t offset, std::initializer_list<std::uint8_t> bytes);

// A picture control holding a bitmap of the given colours.
TImage BitmapImage(int width, int height, const std::function<TColor(int x, int y)>& colourAt);

// A picture control holding a graphic that is not a bitmap.
TImage NonBitmapImage();

Bytes ReadFile(const std::filesystem::path& name);
void WriteFile(const std::filesystem::path& name, const Bytes& bytes);
// The same, making the folders it stands in first: a file laid on a fake
// card at its place.
void WriteFileAndFolders(const std::filesystem::path& name, const Bytes& bytes);
void WriteFileAndFolders(const std::filesystem::path& name, std::string_view text);

// The names in `folder`, for checking that nothing else was left there.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// The stored pixel a photo viewer shows at (x, y) of a picture stored
// storedWidth x storedHeight with EXIF `orientation` (1 to 8): the
// reference the decoders' orientation tests are held to.
std::pair<int, int> StoredPixelOf(int orientation, int storedWidth, int storedHeight, int x, int y);

// Every file below `folder`, by its name relative to it ("/" between
// folders), sorted: for checking what a run wrote on a card, and nothing else.
std::vector<std::string> FilesUnder(const std::filesystem::path& folder);

}  // namespace tamarell::test
