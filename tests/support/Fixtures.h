// Small inputs built in code: templates, pictures and file helpers.
#pragma once

#include "platform/FileRoutines.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tamarell::test {

// The entry word of every fixture template: a branch from 0xC0 to 0x200.
inline constexpr std::uint32_t kFixtureEntryWord = 0xEA00004E;

// A template of `length` bytes whose filler bytes step by 31, so that they
// never form an image marker or the chain signature by chance. It carries
// the entry branch at 0xC0, the word 0x08000200 at 0x1A8 when it fits, and
// an image marker at each offset of `markers`.
Bytes MakeTemplate(std::size_t length, const std::vector<std::size_t>& markers = {});

// The smallest template with one marker at 0x200 and room for the raster.
Bytes MakeRasterTemplate();

// A picture control holding a bitmap of the given colours.
TImage BitmapImage(int width, int height, const std::function<TColor(int x, int y)>& colourAt);

// A picture control holding a graphic that is not a bitmap.
TImage NonBitmapImage();

Bytes ReadFile(const std::filesystem::path& name);
void WriteFile(const std::filesystem::path& name, const Bytes& bytes);

// The names in `folder`, for checking that nothing else was left there.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

}  // namespace tamarell::test
