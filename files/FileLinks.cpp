/*
 * Finds where a write would land: FollowLinks walks the links of the last name alone, reading each
 * one itself, and Reached then has Resolved settle the folders above it.
 */
#include "files/FileLinks.h"

#include <array>
#include <cerrno>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tamarell {
namespace {

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;

}  // namespace

std::filesystem::path FollowLinks(const std::filesystem::path& name, int& error)
{
    std::filesystem::path current = name;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            // A missing name is a valid end, so a link to a file not yet made succeeds with that
            // file's path.
            error = errno == ENOENT ? 0 : errno;
            return current;
        }
        if (!S_ISLNK(info.st_mode)) {
            error = 0;
            return current;
        }
        std::array<char, PATH_MAX> link{};
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        // readlink cuts a long target silently, so a completely filled buffer counts as too long.
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return current;
        }
        const std::filesystem::path next(std::string(link.data(), static_cast<std::size_t>(length)));
        // A relative target starts from the link's own folder: /card/a holding b/c leads to
        // /card/b/c.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    error = ELOOP;
    return current;
}

std::filesystem::path Resolved(const std::filesystem::path& name)
{
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
    return error ? name.lexically_normal() : resolved;
}

std::filesystem::path Reached(const std::filesystem::path& name)
{
    int error = 0;
    const std::filesystem::path target = FollowLinks(name, error);
    // A bare name has no parent path, so the current directory stands in.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    return Resolved(folder) / target.filename();
}

}  // namespace tamarell
