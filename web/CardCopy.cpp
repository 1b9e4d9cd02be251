/*
 * Keeps one copy of a card's folder in the module's file system and turns the page's text paths
 * into paths on it. BeginCardCopy has to run first: it sets both the current folder and the name
 * CardRoot gives, and the paths made here are relative to that folder. Text paths go through
 * OnCopy, which checks their parts before a folder or file is made.
 */
#include "web/CardCopy.h"

#include "files/Exception.h"
#include "files/FatNames.h"
#include "files/FileRoutines.h"

#include <algorithm>

namespace tamarell::web {
namespace {

// Where the copies are made; the card's folder is below it under its own name.
constexpr std::string_view kCardCopies = "/card-copies";
constexpr std::string_view kUnnamedCard = "SD card";

std::string& CardName()
{
    static std::string name;
    return name;
}

}  // namespace

void BeginCardCopy(std::string_view name)
{
    // A folder the module is in cannot be removed.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(kCardCopies);
    std::filesystem::create_directories(kCardCopies);
    std::filesystem::current_path(kCardCopies);
    CardName() = IsNameOnCard(name) ? name : kUnnamedCard;
    // This path is relative, so it lands in the folder just made current, and the name has to be
    // set before CardRoot is asked for it.
    std::filesystem::create_directory(CardRoot());
}

std::filesystem::path CardRoot() { return CardName(); }

std::filesystem::path OnCopy(std::string_view path)
{
    std::filesystem::path below;
    std::size_t from = 0;
    // With <= an empty last part is still checked: "a/" gives "a" and then "", and an empty path
    // gives one empty part.
    while (from <= path.size()) {
        const std::size_t to = std::min(path.find('/', from), path.size());
        const std::string_view part = path.substr(from, to - from);
        if (!IsNameOnCard(part))
            throw Exception("'" + std::string(path) + "' is not a path on the card");
        below /= std::string(part);
        from = to + 1;
    }
    return CardRoot() / below;
}

std::vector<std::filesystem::path> OnCopyLines(std::string_view lines)
{
    std::vector<std::filesystem::path> paths;
    for (std::size_t from = 0; from < lines.size();) {
        const std::size_t to = std::min(lines.find('\n', from), lines.size());
        if (to > from)
            paths.push_back(OnCopy(lines.substr(from, to - from)));
        from = to + 1;
    }
    return paths;
}

std::string BelowCard(const std::filesystem::path& file)
{
    // Compares names without looking at the disk, so `file` must be relative as CardRoot() is; an
    // absolute path would give an empty string.
    return file.lexically_relative(CardRoot()).generic_string();
}

void CopyCardFolder(std::string_view path) { std::filesystem::create_directories(OnCopy(path)); }

void CopyCardFile(std::string_view path, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path file = OnCopy(path);
    // A file may arrive before its folder was copied, so its parents are made here.
    std::filesystem::create_directories(file.parent_path());
    TOutputFile copy(file);
    copy.Append(bytes);
    copy.Commit();
}

}  // namespace tamarell::web
