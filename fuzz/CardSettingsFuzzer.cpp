// Puts the input on a card as the loaders' settings files and reads them as
// a --sd-root run does: which loaders are there, where each one's border
// goes and whether its settings show borders. The first byte says which
// settings files hold the rest (one bit each, in the order of
// WhatCardReadersRead's settings files); the card, a folder under
// TMPDIR (else /tmp), also holds the theme "zelda". Any refusal must be our
// exception (the JSON and INI readers' own included), and a place a card's
// settings choose must stay inside the card: every border file's name is
// relative to the card's root, without "." or ".." among its parts.
#include "card/CardSettings.h"
#include "files/Exception.h"
#include "targets/LoaderTargets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The first eight: one byte's bits.
const std::vector<std::string> kSettingsFiles = [] {
    std::vector<std::string> files = tamarell::WhatCardReadersRead().settingsFiles;
    files.resize(std::min<std::size_t>(files.size(), 8));
    return files;
}();

std::filesystem::path gCard;

void RemoveCard()
{
    std::error_code error;
    std::filesystem::remove_all(gCard, error);
}

void Put(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();
}

// A border's place, below the card's root, must be inside the card.
void CheckInsideCard(const std::filesystem::path& file)
{
    const std::filesystem::path below = file.lexically_relative(gCard);
    if (below.empty() || below.is_absolute())
        __builtin_trap();
    for (const std::filesystem::path& part : below) {
        if (part == "." || part == ".." || part.empty())
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // TMPDIR may name a folder in memory, which makes the runs far faster.
    std::string folder = (std::filesystem::temp_directory_path() / "tamarell-card-fuzz-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        std::abort();
    gCard = folder;
    std::atexit(RemoveCard);
    for (const std::string& file : kSettingsFiles)
        std::filesystem::create_directories((gCard / file).parent_path());
    std::filesystem::create_directories(gCard / tamarell::kAkmenuThemesFolder / "zelda");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tamarell;
    if (size < 1)
        return 0;
    for (std::size_t i = 0; i < kSettingsFiles.size(); ++i) {
        const std::filesystem::path file = gCard / kSettingsFiles[i];
        if (data[0] >> i & 1)
            Put(file, data + 1, size - 1);
        else
            std::filesystem::remove(file);
    }
    try {
        FindLoadersOnCard(gCard);
    } catch (const Exception&) {
    }
    for (const LoaderTarget& target : LoaderTargets()) {
        try {
            const CardChoices card = ReadCardChoices(gCard, target, std::nullopt);
            CheckInsideCard(LoaderFilePath(target, std::nullopt, gCard, card));
            if (target.perGame != PerGameNaming::None)
                CheckInsideCard(LoaderFilePath(target, "BPEE", gCard, card));
        } catch (const Exception&) {
        }
        try {
            BorderTurnedOff(gCard, target);
        } catch (const Exception&) {
        }
    }
    return 0;
}
