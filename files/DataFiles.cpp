#include "files/DataFiles.h"

#include <system_error>

#ifndef TAMARELL_BIN_TO_DATA
#define TAMARELL_BIN_TO_DATA "../share/tamarell"
#endif

namespace tamarell {
namespace {

// A regular file, or a link to one. A folder of that name is not the file;
// a file that cannot be examined counts as absent, and opening the next
// candidate (or the plain name) reports what is wrong.
bool IsFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::filesystem::path RunningProgramFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return {};
    return program.parent_path();
}

}  // namespace

std::vector<std::filesystem::path> DataFolders()
{
    const std::filesystem::path programFolder = RunningProgramFolder();
    if (programFolder.empty())
        return {};
    return {programFolder, (programFolder / TAMARELL_BIN_TO_DATA).lexically_normal()};
}

std::filesystem::path FindDataFile(std::string_view name, const std::vector<std::filesystem::path>& folders)
{
    const std::filesystem::path plain(name);
    if (IsFile(plain))
        return plain;
    for (const std::filesystem::path& folder : folders) {
        std::filesystem::path candidate = folder / plain;
        if (IsFile(candidate))
            return candidate;
    }
    return plain;
}

std::filesystem::path FindDataFile(std::string_view name) { return FindDataFile(name, DataFolders()); }

std::string DataFileSearchText(const std::vector<std::filesystem::path>& folders)
{
    std::string text = "looked for in the current directory";
    for (std::size_t i = 0; i < folders.size(); ++i)
        text += (i + 1 == folders.size() ? " and " : ", ") + folders[i].string();
    return text;
}

}  // namespace tamarell
