#include "files/CardFolders.h"

#include "files/Exception.h"
#include "files/FileLinks.h"
#include "files/InputFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tamarell {

void CheckCardRoot(const std::filesystem::path& cardRoot)
{
    struct stat info {};
    if (::stat(cardRoot.c_str(), &info) != 0)
        throw EFileError("Cannot use the SD card's folder " + DisplayName(cardRoot), SystemReason(errno));
    if (!S_ISDIR(info.st_mode))
        throw EFileError("Cannot use the SD card's folder " + DisplayName(cardRoot), "it is not a folder");
}

void CheckOnCard(const std::filesystem::path& file, const std::filesystem::path& cardRoot)
{
    const std::filesystem::path root = Resolved(cardRoot);
    const std::filesystem::path below = Reached(file).lexically_relative(root);
    if (below.empty() || below.is_absolute() || *below.begin() == "..")
        throw Exception("Cannot write file " + DisplayName(file) + " (a link leads it outside the card " +
                        DisplayName(cardRoot) + ")");
}

CardFolders::~CardFolders()
{
    if (kept_)
        return;
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
        ::rmdir(folder->c_str());  // only an empty folder goes
}

void CardFolders::MakeFor(const std::filesystem::path& file)
{
    const std::filesystem::path below = file.parent_path().lexically_relative(root_);
    std::filesystem::path folder = root_;
    for (const std::filesystem::path& part : below) {
        if (part.empty() || part == ".")
            continue;
        folder /= part;
        if (::mkdir(folder.c_str(), 0777) == 0) {
            made_.push_back(folder);
        } else if (errno != EEXIST) {
            throw EFileError("Cannot create the folder " + DisplayName(folder), SystemReason(errno));
        }
        CheckOnCard(folder / "x", root_);
    }
}

}  // namespace tamarell
