/*
 * Turns a card and a folder of art into a LibraryPlan, the list of which picture goes to which
 * border file for which game. FindGameRoms lists the ROMs, ReadGameRom takes the game code and
 * version from each, and ArtFolder indexes the pictures by lower-case stem. PlanLibrary joins the
 * three for the loaders it is given. A ROM with a fault is kept with the reason in `problem`,
 * while a conflict between pictures or files raises Exception, so a caller gets either a whole
 * plan or none.
 */
#include "card/GameLibrary.h"

#include "files/AsciiCase.h"
#include "files/Exception.h"
#include "files/InputFile.h"
#include "pictures/PictureKinds.h"
#include "targets/GameCode.h"

#include <algorithm>
#include <system_error>

namespace tamarell {
namespace {

// The software version byte of the cartridge header.
constexpr std::uint64_t kSoftwareVersionOffset = 0xBC;

// `depth` is how far `folder` lies below the card's root, which is 0. A folder that cannot be
// opened adds nothing, and an error while stepping ends that folder's listing but keeps the ROMs
// already found.
void FindRomsIn(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& roms)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        // Asked first because is_directory and is_regular_file follow links. This passes over
        // links to ROM files as well as links to folders, so a link cannot make the search go
        // round in a loop.
        if (it->is_symlink(kind))
            continue;
        if (it->is_directory(kind)) {
            // From a folder at depth 7 the search still enters one at depth 8 and takes its ROMs,
            // but goes no deeper.
            if (depth < kMaxRomFolderDepth && IsFolderSearchedForGames(name))
                FindRomsIn(it->path(), depth + 1, roms);
        } else if (it->is_regular_file(kind) && IsGameRomName(name)) {
            roms.push_back(it->path());
        }
    }
}

std::string Joined(const std::vector<std::filesystem::path>& paths)
{
    std::string text;
    for (const std::filesystem::path& path : paths)
        text += (text.empty() ? "" : " and ") + DisplayName(path);
    return text;
}

// A file standing where the card needs a folder (or a folder where the
// border file goes) is refused before anything is written.
void CheckPlace(const std::filesystem::path& sdRoot, const std::filesystem::path& file)
{
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        throw Exception("Cannot write " + DisplayName(file) + ": it is a folder");
    // Walks up from the file's folder to the card's root, which is not checked itself. A folder
    // that does not exist yet passes; only something present that is not a folder is refused.
    for (std::filesystem::path folder = file.parent_path(); !folder.empty() && folder != sdRoot;
         folder = folder.parent_path()) {
        const std::filesystem::file_status status = std::filesystem::status(folder, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
            throw Exception("Cannot write " + DisplayName(file) + ": " + DisplayName(folder) +
                            " is a file, not a folder");
        // The parent of "/" is "/" again, so a path that never meets `sdRoot` on the way up would
        // otherwise loop forever.
        if (folder == folder.parent_path())
            break;
    }
}

}  // namespace

bool IsGameRomName(std::string_view fileName)
{
    // A file named just ".gba" is no game: std::filesystem takes a leading dot as part of the
    // stem, so its extension is empty.
    return AsciiLower(std::filesystem::path(fileName).extension().string()) == ".gba";
}

bool IsFolderSearchedForGames(std::string_view folderName)
{
    return !folderName.starts_with('.') && !folderName.starts_with('_');
}

std::vector<std::filesystem::path> FindGameRoms(const std::filesystem::path& sdRoot)
{
    std::vector<std::filesystem::path> roms;
    FindRomsIn(sdRoot, 0, roms);
    // Directory order is unspecified. Sorting gives the same plan on each run, including which of
    // two games counts as the first to write a file.
    std::sort(roms.begin(), roms.end());
    return roms;
}

GameRom ReadGameRom(const std::filesystem::path& rom)
{
    GameRom game{rom, std::nullopt, {}, std::nullopt};
    try {
        // Without a code the version is not read either; the reason is kept for PlanLibrary, which
        // puts it in its messages.
        game.code = ReadGameCode(rom);
    } catch (const Exception& error) {
        game.problem = error.what();
        return game;
    }
    try {
        const TInputFile in(rom);
        std::uint8_t version = 0;
        // The byte at 0xBC (188) exists only in a file of at least 189 bytes, hence `>` and not
        // `>=`.
        if (in.Size() > kSoftwareVersionOffset) {
            in.ReadAt(kSoftwareVersionOffset, std::span(&version, 1));
            game.version = version;
        }
    } catch (const EFileError&) {
        // Its game code was read: a version that cannot be is left out.
    }
    return game;
}

ArtFolder::ArtFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        throw EFileError("Cannot read the folder of pictures " + DisplayName(folder), error.message());
    for (std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (!it->is_regular_file(kind) || !FindPictureKind(it->path().extension().string()))
            continue;
        // BPEE.png and bpee.jpg both land under "bpee". Named lowers its argument the same way, so
        // the two must keep using one case rule.
        byStem_[AsciiLower(it->path().stem().string())].push_back(it->path());
    }
    for (auto& [stem, paths] : byStem_)
        std::sort(paths.begin(), paths.end());
}

std::vector<std::filesystem::path> ArtFolder::Named(const std::string& stem) const
{
    const auto found = byStem_.find(AsciiLower(stem));
    return found == byStem_.end() ? std::vector<std::filesystem::path>{} : found->second;
}

LibraryPlan PlanLibrary(const std::filesystem::path& sdRoot, const std::vector<GameRom>& roms,
                        const ArtFolder& art, const std::filesystem::path& artFolder,
                        const std::vector<LibraryLoader>& loaders)
{
    LibraryPlan plan;
    // Each file planned, by its name in lower case: the game and picture
    // that write it.
    std::map<std::string, std::pair<std::filesystem::path, std::filesystem::path>> writers;
    for (const GameRom& rom : roms) {
        const std::string stem = rom.path.stem().string();
        // The ROM's name is tried only when the code finds nothing. With both BPEE.png and
        // Name.png in the folder the first wins, and the two do not count as several pictures.
        std::vector<std::filesystem::path> pictures = rom.code ? art.Named(*rom.code) : std::vector<std::filesystem::path>{};
        bool byCode = !pictures.empty();
        if (!byCode)
            pictures = art.Named(stem);
        // A ROM without a picture is no error, even when its code is missing too: it is set aside
        // with the reason and the other games go on.
        if (pictures.empty()) {
            std::string why = "no picture " + (rom.code ? *rom.code + ".* or " : std::string()) + stem + ".* in " +
                              DisplayName(artFolder);
            if (!rom.code)
                why += " (" + rom.problem + ")";
            plan.unmatched.emplace_back(rom.path, why);
            continue;
        }
        if (pictures.size() > 1)
            throw Exception("Several pictures are named for " + DisplayName(rom.path) + ": " + Joined(pictures) +
                            "; keep one");
        // A missing code matters only if a loader names its files by it. When all of them go by
        // the ROM's name, a game matched by name is planned without one.
        bool needsCode = false;
        for (const LibraryLoader& loader : loaders)
            needsCode = needsCode || loader.target->perGame == PerGameNaming::GameCode;
        if (!rom.code && needsCode)
            throw Exception(rom.problem + "; the picture " + DisplayName(pictures.front()) +
                            " is named after it, but a border per game needs its game code");
        LibraryGame game{rom, pictures.front(), byCode, {}, {}};
        for (const LibraryLoader& loader : loaders) {
            // Reading `*rom.code` relies on the check above, and on the caller passing no loader
            // whose perGame is None.
            const std::string gameStem = loader.target->perGame == PerGameNaming::RomName ? stem : *rom.code;
            const std::filesystem::path file = LoaderFilePath(*loader.target, gameStem, sdRoot, loader.card);
            CheckPlace(sdRoot, file);
            // try_emplace leaves an existing entry alone, so `at` shows the first writer. Say
            // a.gba and b.gba both have the code BPEE and no picture is named for it: a.png and
            // b.png would then go to one file for a loader that names by code, which is refused.
            // With BPEE.png both games use the same picture, and the file is merely shared.
            const auto [at, added] = writers.try_emplace(AsciiLower(file.lexically_normal().string()), rom.path,
                                                         game.picture);
            if (!added && at->second.second != game.picture)
                throw Exception(DisplayName(at->second.first) + " and " + DisplayName(rom.path) +
                                " would both write " + DisplayName(file) + ", from the pictures " +
                                DisplayName(at->second.second) + " and " + DisplayName(game.picture) +
                                "; nothing was written");
            if (!added)
                plan.sharedFiles.push_back(file);
            game.files.push_back(file);
        }
        // Filled in the loaders' order, like `files`, so one index serves both. Without a code
        // only the loader's card-wide settings can be asked.
        for (const LibraryLoader& loader : loaders) {
            game.turnedOff.push_back(rom.code ? BorderTurnedOff(sdRoot, *loader.target,
                                                                GameSettingsKey{*rom.code, rom.version})
                                              : BorderTurnedOff(sdRoot, *loader.target));
        }
        plan.games.push_back(std::move(game));
    }
    return plan;
}

}  // namespace tamarell
