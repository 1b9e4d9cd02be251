#include "platform/FileRoutines.h"

#include "platform/Exception.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tamarell {
namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// What ReadFully gives when the file ends before the buffer is full.
constexpr int kEndOfFile = -1;

// Fills the buffer from `offset`, through short and interrupted reads: 0, a
// failed read's errno, or kEndOfFile.
int ReadFully(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return kEndOfFile;
        done += static_cast<std::size_t>(got);
    }
    return 0;
}

// The pieces in which bytes go through memory when the kernel cannot copy
// them itself: small, so that memory stays near the raster's size whatever
// the template's.
constexpr std::size_t kCopyBufferBytes = std::size_t{256} << 10;
// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;
// Tries at a temporary name that nothing else holds.
constexpr int kMaxNameTries = 100;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// The signals that end the program while a named temporary file exists;
// each removes it first.
constexpr std::array kCleanupSignals{SIGINT, SIGTERM, SIGHUP};

// The one named temporary file the cleanup handler removes. A fixed buffer,
// because the handler may use only async-signal-safe calls.
char gTemporaryPath[PATH_MAX] = {};
std::array<bool, kCleanupSignals.size()> gHandlerInstalled = {};

extern "C" void RemoveTemporaryAndEnd(int signal)
{
    if (gTemporaryPath[0] != '\0')
        ::unlink(gTemporaryPath);
    // The handler was installed only over the default action: end the
    // program as that signal would have, once this handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Removes `path` if a cleanup signal arrives before UnwatchTemporary. Only
// signals that would have ended the program are watched: one that is
// ignored or handled by the program stays as it is. One file is watched at
// a time, which is as many as a build makes.
void WatchTemporary(const std::string& path)
{
    if (gTemporaryPath[0] != '\0' || path.size() >= sizeof gTemporaryPath)
        return;
    std::memcpy(gTemporaryPath, path.c_str(), path.size() + 1);
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
        struct sigaction previous {};
        if (::sigaction(kCleanupSignals[i], nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryAndEnd;
        sigemptyset(&action.sa_mask);
        gHandlerInstalled[i] = ::sigaction(kCleanupSignals[i], &action, nullptr) == 0;
    }
}

void UnwatchTemporary(const std::string& path)
{
    if (path != gTemporaryPath)
        return;
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
        if (gHandlerInstalled[i])
            ::signal(kCleanupSignals[i], SIG_DFL);
        gHandlerInstalled[i] = false;
    }
    gTemporaryPath[0] = '\0';
}

// Holds back the cleanup signals for the few calls that give a finished file
// a temporary name and rename it over the target: a signal arriving then is
// delivered once the name is gone.
class BlockCleanupSignals {
public:
    BlockCleanupSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kCleanupSignals)
            sigaddset(&set, signal);
        blocked_ = ::sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
    }
    ~BlockCleanupSignals()
    {
        if (blocked_)
            ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    BlockCleanupSignals(const BlockCleanupSignals&) = delete;
    BlockCleanupSignals& operator=(const BlockCleanupSignals&) = delete;

private:
    sigset_t previous_;
    bool blocked_ = false;
};

// A write past a file-size limit raises SIGXFSZ, whose default action ends
// the program without a word. Ignored, the write fails with EFBIG instead
// and is reported like a full disk. The disposition comes back afterwards;
// a program that handles or ignores the signal itself is left alone.
class IgnoreFileSizeSignal {
public:
    IgnoreFileSizeSignal()
    {
        struct sigaction previous {};
        if (::sigaction(SIGXFSZ, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
            changed_ = ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    }
    ~IgnoreFileSizeSignal()
    {
        if (changed_)
            ::signal(SIGXFSZ, SIG_DFL);
    }
    IgnoreFileSizeSignal(const IgnoreFileSizeSignal&) = delete;
    IgnoreFileSizeSignal& operator=(const IgnoreFileSizeSignal&) = delete;

private:
    bool changed_ = false;
};

// A name beside the target that no file has yet: hidden, and marked as ours.
std::string TemporaryLeaf(const std::filesystem::path& target)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string leaf = "." + target.filename().string() + ".tmp-";
    for (int i = 0; i < 8; ++i)
        leaf += kLetters[pick(generator)];
    return leaf;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file that writing to `name` would reach: `name` itself, or the end of
// the chain of links starting there. The end need not exist: a link to a
// file not yet made leads to where it will be made.
std::filesystem::path FollowLinks(const std::filesystem::path& name, int& error)
{
    std::filesystem::path current = name;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            error = errno == ENOENT ? 0 : errno;
            return current;
        }
        if (!S_ISLNK(info.st_mode)) {
            error = 0;
            return current;
        }
        std::array<char, PATH_MAX> link{};
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return current;
        }
        const std::filesystem::path next(std::string(link.data(), static_cast<std::size_t>(length)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    error = ELOOP;
    return current;
}

}  // namespace

std::string DisplayName(const std::filesystem::path& name) { return name.string(); }

// --- Input ---------------------------------------------------------------------

TInputFile::TInputFile(const std::filesystem::path& name) : name_(name)
{
    const std::string cannotOpen = "Cannot open file " + DisplayName(name);
    // Without O_NONBLOCK, opening a named pipe would wait for a writer forever.
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        throw EFileError(cannotOpen, SystemReason(errno));

    // Check the opened file, never the path before opening it: that would race.
    struct stat info {};
    const auto fail = [&](const std::string& reason) {
        ::close(fd_);
        throw EFileError(cannotOpen, reason);
    };
    if (::fstat(fd_, &info) != 0)
        fail(SystemReason(errno));
    if (S_ISDIR(info.st_mode))
        fail("it is a folder");
    if (!S_ISREG(info.st_mode))
        fail("it is not a regular file");
    if (::fcntl(fd_, F_SETFL, 0) != 0)
        fail(SystemReason(errno));
    size_ = static_cast<std::uint64_t>(info.st_size);
}

TInputFile::~TInputFile() { ::close(fd_); }

void TInputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const
{
    const int error = ReadFully(fd_, offset, buffer);
    if (error == kEndOfFile)
        throw EFileError("Cannot read file " + DisplayName(name_) + " whole", "it became shorter while being read");
    if (error)
        throw EFileError("Cannot read file " + DisplayName(name_), SystemReason(error));
}

void CheckWholeFileSize(const std::filesystem::path& name, std::uint64_t size, std::size_t maxBytes)
{
    if (size > maxBytes)
        throw EFileError("File " + DisplayName(name) + " is too large (" + std::to_string(size) + " bytes; at most " +
                         std::to_string(maxBytes) + " are accepted)");
}

Bytes ReadWholeFile(const std::filesystem::path& name, std::size_t maxBytes)
{
    const TInputFile file(name);
    CheckWholeFileSize(name, file.Size(), maxBytes);
    Bytes buffer(static_cast<std::size_t>(file.Size()));
    file.ReadAt(0, buffer);
    return buffer;
}

// --- Output --------------------------------------------------------------------

TOutputFile::TOutputFile(const std::filesystem::path& name, std::span<const ProtectedInput> inputs,
                         TemporaryKind kind)
    : name_(name)
{
    const auto refuse = [&](const std::string& reason) {
        throw EFileError("Cannot replace file " + DisplayName(name) + " (" + reason + ")");
    };

    // What the name leads to, as the kernel follows it: this sees through
    // links that have no path of their own, such as /proc/self/fd/1.
    struct stat existing {};
    if (::stat(name.c_str(), &existing) == 0) {
        replacing_ = true;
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
    target_ = FollowLinks(name, error);
    if (error != 0)
        refuse(SystemReason(error));
    if (replacing_) {
        struct stat info {};
        if (::stat(target_.c_str(), &info) != 0 || !SameFile(info, existing))
            refuse("it has no name of its own to replace");
    }

    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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
            const std::string leaf = TemporaryLeaf(target_);
            fd_ = ::openat(folder_, leaf.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, kNewFileMode);
            if (fd_ >= 0) {
                temporary_ = folder / leaf;
                WatchTemporary(temporary_.string());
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

    if (replacing_ && ::fchmod(fd_, existing.st_mode & kPermissionBits) != 0) {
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

void TOutputFile::Fail(const std::string& what, int error) const
{
    throw EFileError(what + " " + DisplayName(name_) + " (" + SystemReason(error) + ")");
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
    // The output's messages carry their reason, the input's too.
    const auto shorter = [&] {
        throw EFileError("Cannot read file " + DisplayName(input.Name()) + " whole (it became shorter while being read)");
    };
    loff_t from = 0;
    loff_t to = static_cast<loff_t>(size_);
    std::uint64_t left = length;
    // The kernel copies between the files without the bytes passing through
    // this program; where it cannot (an older kernel, a pair of file systems
    // it does not copy between), the first call says so and nothing is copied.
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
        // With no file in the way the new one takes the name at once;
        // otherwise it takes a temporary name and is renamed over the old.
        int error = replacing_ ? EEXIST : linkAs(leaf);
        if (error == EEXIST) {
            for (int attempt = 0; attempt < kMaxNameTries && error == EEXIST; ++attempt) {
                const std::string temporary = TemporaryLeaf(target_);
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
        if (::renameat(folder_, temporary.c_str(), folder_, leaf.c_str()) != 0)
            Fail("Cannot replace file", errno);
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
