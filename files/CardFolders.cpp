#include "files/CardFolders.h"

#include "files/Exception.h"
#include "files/FileLinks.h"
#include "files/InputFile.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
#define TAMARELL_OPENAT2 1
#endif

namespace tamarell {
namespace {

// Opens `relative` from the folder `root` with every name on the way
// resolved beneath it: a link that leads out of it fails (EXDEV), and so
// does a magic link of /proc (ELOOP). ENOSYS where the system has no openat2.
int OpenBeneath(int root, const std::filesystem::path& relative, int flags)
{
#ifdef TAMARELL_OPENAT2
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
        // EAGAIN: a rename elsewhere on the way meanwhile; the kernel asks
        // for another try.
        if (fd >= 0 || errno != EAGAIN)
            return static_cast<int>(fd);
    }
#else
    (void)root, (void)relative, (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

// The way from the card's root to `reached` (a name with its links
// followed), or nothing when it leads off the card.
std::optional<std::filesystem::path> BelowCardRoot(const std::filesystem::path& reached,
                                                   const std::filesystem::path& cardRoot)
{
    std::filesystem::path below = reached.lexically_relative(Resolved(cardRoot));
    if (below.empty() || below.is_absolute() || *below.begin() == "..")
        return std::nullopt;
    return below;
}

[[noreturn]] void RefuseOffCard(const std::filesystem::path& file, const std::filesystem::path& cardRoot)
{
    throw Exception("Cannot write file " + DisplayName(file) + " (a link leads it outside the card " +
                    DisplayName(cardRoot) + ")");
}

}  // namespace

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
    if (!BelowCardRoot(Reached(file), cardRoot))
        RefuseOffCard(file, cardRoot);
}

int OpenOnCard(const std::filesystem::path& name, const std::filesystem::path& cardRoot, int flags)
{
    const int root = ::open(cardRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return -1;
    // The way from the root as the names stand now; whatever it meets, the
    // kernel keeps it beneath the root.
    const std::optional<std::filesystem::path> below = BelowCardRoot(Resolved(name), cardRoot);
    if (!below) {
        ::close(root);
        errno = EXDEV;
        return -1;
    }
    int fd = OpenBeneath(root, *below, flags);
    int error = errno;
    ::close(root);
    // Without openat2 (an older kernel; EPERM from a container's filter
    // that does not know it), by name.
    if (fd < 0 && (error == ENOSYS || error == EPERM)) {
        fd = ::open(name.c_str(), flags | O_CLOEXEC);
        error = errno;
    }
    errno = error;
    return fd;
}

int OpenCardFolder(const std::filesystem::path& folder, const std::filesystem::path& cardRoot,
                   const std::filesystem::path& file)
{
    const int fd = OpenOnCard(folder, cardRoot, O_PATH | O_DIRECTORY);
    if (fd < 0 && errno == EXDEV)
        RefuseOffCard(file, cardRoot);
    if (fd < 0)
        throw EFileError("Cannot create file " + DisplayName(file), SystemReason(errno));
    return fd;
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
        // Made inside the folder before it as that was reached on the card,
        // never through a link that leads elsewhere.
        const int parent = OpenCardFolder(folder, root_, file);
        const int made = ::mkdirat(parent, part.c_str(), 0777);
        const int error = errno;
        ::close(parent);
        folder /= part;
        if (made == 0) {
            made_.push_back(folder);
        } else if (error != EEXIST) {
            throw EFileError("Cannot create the folder " + DisplayName(folder), SystemReason(error));
        }
    }
    // The last folder, made or found, must be on the card too.
    ::close(OpenCardFolder(folder, root_, file));
}

}  // namespace tamarell
