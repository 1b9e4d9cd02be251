// Which template, loader and output file a build uses, and how it words a
// data file it cannot read.
#pragma once

#include "files/DataFiles.h"
#include "files/Exception.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tamarell {

inline constexpr char kTemplateFileName[] = "kestrin.dat";
inline constexpr char kLoaderFileName[] = "test.bin";
inline constexpr char kOutputFileName[] = "border.ds.gba";

struct CartridgeFiles {
    std::filesystem::path Template = kTemplateFileName;
    std::filesystem::path Loader = kLoaderFileName;
    std::filesystem::path Output = kOutputFileName;
    // The folders the lookup searched after the current directory. A
    // template or loader left at its plain name, which it is when the lookup
    // found it nowhere, says when it cannot be opened where it was looked for.
    std::vector<std::filesystem::path> DataFolders;
};

// The files a build uses when none are named: the template and the loader
// found as FindDataFile finds them (the current directory first), and the
// output in the current directory. Look them up at each build: the current
// directory may have changed since the last.
CartridgeFiles FindCartridgeFiles();

// Opens or reads a data file through `open`. The template and the loader
// are not the user's own choice of file, so their errors say why they could
// not be read, and where they were looked for when the lookup found them
// nowhere (it then leaves the plain `defaultName`, which is not there).
template <typename Open>
auto WithDataFileErrors(const std::filesystem::path& name, std::string_view defaultName,
                        const std::vector<std::filesystem::path>& folders, Open open) -> decltype(open())
{
    try {
        return open();
    } catch (const EFileError& error) {
        std::error_code ignored;
        if (name != defaultName || folders.empty() || std::filesystem::exists(name, ignored))
            throw EFileError(error.MessageWithReason());
        throw EFileError(error.Message() + " (" + (error.Reason().empty() ? "" : error.Reason() + "; ") +
                         DataFileSearchText(folders) + ")");
    }
}

}  // namespace tamarell
