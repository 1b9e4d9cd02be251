#include "files/OutputFile.h"

#include "files/CardFolders.h"
#include "files/Exception.h"
#include "files/FileLinks.h"
#include "files/OutputSignals.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/file.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tamarell {
namespace {

// The pieces in which bytes go through memory when the kernel cannot copy
// them itself: small, so that memory stays near the raster's size whatever
// the template's.
constexpr std::size_t kCopyBufferBytes = std::size_t{256} << 10;
// Tries at a temporary name that nothing else holds.
constexpr int kMaxNameTries = 100;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

constexpr std::string_view kTemporaryPrefix = ".tamarell-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryLetters = 8;

// Whether `leaf` is a name TemporaryLeaf makes.
bool IsTemporaryLeaf(std::string_view leaf)
{
    if (leaf.size() != kTemporaryPrefix.size() + kTemporaryLetters + kTemporarySuffix.size() ||
        !leaf.starts_with(kTemporaryPrefix) || !leaf.ends_with(kTemporarySuffix))
        return false;
    const std::string_view letters = leaf.substr(kTemporaryPrefix.size(), kTemporaryLetters);
    return std::all_of(letters.begin(), letters.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// A name beside the target that no file has yet: hidden, marked as ours,
// and of a fixed length, so that a target whose name is as long as the file
// system allows still has one.
std::string TemporaryLeaf()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string leaf(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporaryLetters; ++i)
        leaf += kLetters[pick(generator)];
    return leaf + std::string(kTemporarySuffix);
}

// File systems without modes or owners (FAT and exFAT, through FUSE or the
// kernel) refuse to set them in these ways; the new file then has what the
// old one had anyway, so these are no failure.
bool NoModesHere(int error) { return error == ENOSYS || error == EPERM || error == EOPNOTSUPP; }

// Renames `from` to `to` in `folder` unless `to` exists, where the system can
// say so in one step (RENAME_NOREPLACE); elsewhere by looking first, which
// leaves only a moment's race. 0, or the errno (EEXIST: `to` exists).
int RenameWithoutReplacing(int folder, const char* from, const char* to)
{
#ifdef RENAME_NOREPLACE  // glibc's; the web edition's C library has no renameat2
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
#endif
    struct stat info {};
    if (::fstatat(folder, to, &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

// The reason given when a file took the output's name while it was written.
constexpr char kAppeared[] = "a file of that name appeared while it was written";

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What writing to `name` would replace, refused as TOutputFile's contract
// says: the file at the end of its links, whether it exists, and its
// status when it does.
struct Examined {
    std::filesystem::path target;
    bool replacing = false;
    struct stat existing {};
};

Examined Examine(const std::filesystem::path& name, std::span<const ProtectedInput> inputs)
{
    const auto refuse = [&](const std::string& reason) {
        throw EFileError("Cannot replace file " + DisplayName(name) + " (" + reason + ")");
    };
    Examined examined;
    // What the name leads to, as the kernel follows it: this sees through
    // links that have no path of their own, such as /proc/self/fd/1.
    struct stat& existing = examined.existing;
    if (::stat(name.c_str(), &existing) == 0) {
        examined.replacing = true;
        if (S_ISDIR(existing.st_mode))
            refuse("it is a folder");
        if (!S_ISREG(existing.st_mode))
            refuse("it is not a regular file");
        for (const ProtectedInput& input : inputs) {
            struct stat info {};
            if (!input.name.empty() && ::stat(input.name.c_str(), &info) == 0 && SameFile(info, existing))
                refuse("it is the same file as " + input.role + " " + DisplayName(input.name));
        }
    } else if (errno != ENOENT) {
        refuse(SystemReason(errno));
    }

    // Replace the file at the end of the links, never a link itself: a link
    // to the copy on a flash card must keep leading there.
    int error = 0;
    examined.target = FollowLinks(name, error);
    if (error != 0)
        refuse(SystemReason(error));
    if (examined.replacing) {
        struct stat info {};
        if (::stat(examined.target.c_str(), &info) != 0 || !SameFile(info, existing))
            refuse("it has no name of its own to replace");
    }
    return examined;
}

}  // namespace

void CheckOutputName(const std::filesystem::path& name, std::span<const ProtectedInput> inputs)
{
    Examine(name, inputs);
}

std::vector<std::filesystem::path> RemoveLeftoverTemporaries(const std::filesystem::path& folder,
                                                             const std::optional<std::filesystem::path>& cardRoot)
{
    std::vector<std::filesystem::path> removed;
    int opened = -1;
    if (cardRoot) {
        opened = OpenOnCard(folder, *cardRoot, O_RDONLY | O_DIRECTORY);
    } else {
        opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (opened < 0)
        return removed;
    DIR* listing = ::fdopendir(opened);
    if (!listing) {
        ::close(opened);
        return removed;
    }
    const int at = ::dirfd(listing);
    std::vector<std::string> leaves;
    while (const dirent* entry = ::readdir(listing)) {
        if (IsTemporaryLeaf(entry->d_name))
            leaves.emplace_back(entry->d_name);
    }
    for (const std::string& leaf : leaves) {
        const int fd = ::openat(at, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // Locked: a run writes it still.
        const bool left = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (left && ::unlinkat(at, leaf.c_str(), 0) == 0)
            removed.push_back(folder / leaf);
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

TOutputFile::TOutputFile(const std::filesystem::path& name, std::span<const ProtectedInput> inputs,
                         TemporaryKind kind, const std::optional<std::filesystem::path>& cardRoot)
    : name_(name)
{
    Examined examined = Examine(name, inputs);
    target_ = std::move(examined.target);
    replacing_ = examined.replacing;
    const struct stat& existing = examined.existing;

    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    folder_ = cardRoot ? OpenCardFolder(folder, *cardRoot, name)
                       : ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        throw EFileError("Cannot create file " + DisplayName(name) + " (" + SystemReason(errno) + ")");

    if (kind == TemporaryKind::Unnamed) {
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode);
        // Only a file system or system without unnamed files falls back;
        // any other failure is the folder's and is reported.
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            const int reason = errno;
            ::close(folder_);
            throw EFileError("Cannot create file " + DisplayName(name) + " (" + SystemReason(reason) + ")");
        }
    }
    if (fd_ < 0) {
        for (int attempt = 0; attempt < kMaxNameTries && fd_ < 0; ++attempt) {
            const std::string leaf = TemporaryLeaf();
            // A signal between making the file and watching it would leave it.
            const BlockCleanupSignals heldBack;
            fd_ = ::openat(folder_, leaf.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, kNewFileMode);
            if (fd_ >= 0) {
                temporary_ = folder / leaf;
                if (!WatchTemporary(temporary_.string())) {
                    ::close(fd_);
                    fd_ = -1;
                    ::unlinkat(folder_, leaf.c_str(), 0);
                    temporary_.clear();
                    ::close(folder_);
                    folder_ = -1;
                    throw EFileError("Cannot create file " + DisplayName(name) +
                                     " (no room to keep its temporary name for removal on a signal)");
                }
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (fd_ < 0) {
            const int reason = errno;
            ::close(folder_);
            throw EFileError("Cannot create file " + DisplayName(name) + " (" + SystemReason(reason) + ")");
        }
    }

    // The new file is this run's while it lives: a later run's sweep of
    // leftover temporaries passes over a file locked so. A file system
    // without locks leaves it unlocked, which only a run at the same time
    // in the same folder could notice.
    ::flock(fd_, LOCK_EX | LOCK_NB);

    if (replacing_ && ::fchmod(fd_, existing.st_mode & kPermissionBits) != 0 && !NoModesHere(errno)) {
        const int reason = errno;
        Discard();
        Fail("Cannot write file", reason);
    }
}

TOutputFile::~TOutputFile() { Discard(); }

void TOutputFile::Discard() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        if (!committed_)
            ::unlink(temporary_.c_str());
        UnwatchTemporary(temporary_.string());
        temporary_.clear();
    }
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
}

void TOutputFile::Fail(const std::string& what, int error) const { Fail(what, SystemReason(error)); }

void TOutputFile::Fail(const std::string& what, const std::string& reason) const
{
    throw EFileError(what + " " + DisplayName(name_) + " (" + reason + ")");
}

void TOutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    const IgnoreFileSizeSignal limitReported;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            Fail("Cannot write file", put == 0 ? ENOSPC : errno);
        done += static_cast<std::size_t>(put);
    }
    size_ = std::max<std::uint64_t>(size_, offset + bytes.size());
}

void TOutputFile::Append(std::span<const std::uint8_t> bytes) { WriteAt(size_, bytes); }

void TOutputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const
{
    if (const int error = ReadFully(fd_, offset, buffer))
        Fail("Cannot read file", error == kEndOfFile ? EIO : error);
}

void TOutputFile::AppendCopy(const TInputFile& input, std::uint64_t length)
{
    const IgnoreFileSizeSignal limitReported;
    loff_t from = 0;
    loff_t to = static_cast<loff_t>(size_);
    std::uint64_t left = length;
    // The kernel copies between the files without the bytes passing through
    // this program; where it cannot (an older kernel, a pair of file systems
    // it does not copy between), the first call says so and nothing is copied.
    // The web edition's C library has no copy_file_range: there the buffer
    // copies.
#ifndef __EMSCRIPTEN__
    // The output's messages carry their reason, the input's too.
    const auto shorter = [&] {
        throw EFileError("Cannot read file " + DisplayName(input.Name()) + " whole (it became shorter while being read)");
    };
    while (left > 0) {
        const ssize_t copied = ::copy_file_range(input.Descriptor(), &from, fd_, &to, left, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && from == 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break;
        if (copied < 0)
            Fail("Cannot write file", errno);
        if (copied == 0)
            shorter();
        left -= static_cast<std::uint64_t>(copied);
    }
#endif
    size_ = std::max<std::uint64_t>(size_, static_cast<std::uint64_t>(to));
    if (left == 0)
        return;

    Bytes buffer(static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyBufferBytes)));
    while (left > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        const std::span<std::uint8_t> bytes(buffer.data(), piece);
        try {
            input.ReadAt(static_cast<std::uint64_t>(from), bytes);
        } catch (const EFileError& error) {
            throw EFileError(error.MessageWithReason());
        }
        Append(bytes);
        from += static_cast<loff_t>(piece);
        left -= piece;
    }
}

void TOutputFile::StartFlush() const
{
#ifndef __EMSCRIPTEN__
    // Only a hint: Commit's fsync still decides.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void TOutputFile::Commit()
{
    // The bytes reach the disk before the name does, so that a crash leaves
    // the old file or the whole new one.
    if (::fsync(fd_) != 0)
        Fail("Cannot write file", errno);

    const std::string leaf = target_.filename().string();
    if (temporary_.empty()) {
        const BlockCleanupSignals heldBack;
        // An unnamed file gets a name through its descriptor; without /proc,
        // AT_EMPTY_PATH does the same where the system allows it.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        const auto linkAs = [&](const std::string& as) {
            if (::linkat(AT_FDCWD, self.c_str(), folder_, as.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return 0;
            if (errno != ENOENT)
                return errno;
            return ::linkat(fd_, "", folder_, as.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        };
        // With no file in the way the new one takes the name at once, and a
        // file that took the name meanwhile is never replaced; otherwise it
        // takes a temporary name and is renamed over the old.
        int error = replacing_ ? EEXIST : linkAs(leaf);
        if (!replacing_ && error == EEXIST)
            Fail("Cannot write file", kAppeared);
        if (error == EEXIST) {
            for (int attempt = 0; attempt < kMaxNameTries && error == EEXIST; ++attempt) {
                const std::string temporary = TemporaryLeaf();
                error = linkAs(temporary);
                if (error == 0 && ::renameat(folder_, temporary.c_str(), folder_, leaf.c_str()) != 0) {
                    error = errno;
                    ::unlinkat(folder_, temporary.c_str(), 0);
                    Fail("Cannot replace file", error);
                }
            }
        }
        if (error != 0)
            Fail("Cannot replace file", error);
    } else {
        const std::string temporary = temporary_.filename().string();
        if (!replacing_) {
            const int error = RenameWithoutReplacing(folder_, temporary.c_str(), leaf.c_str());
            if (error == EEXIST)
                Fail("Cannot write file", kAppeared);
            if (error != 0)
                Fail("Cannot write file", error);
        } else if (::renameat(folder_, temporary.c_str(), folder_, leaf.c_str()) != 0) {
            Fail("Cannot replace file", errno);
        }
    }
    committed_ = true;
    // The folder is not flushed as well: that would cost a second journal
    // commit, and a crash before the system writes the new name leaves the
    // old file, never a part of the new one.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        Fail("Cannot write file", errno);
    Discard();
}

}  // namespace tamarell
