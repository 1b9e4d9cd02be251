#include "files/InputFile.h"

#include "files/CardFolders.h"
#include "files/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tamarell {

std::string SystemReason(int error)
{
    std::string reason = std::strerror(error);
    // The limit is the user's to raise: name it.
    struct rlimit limit {};
    if (error == EMFILE && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        reason += "; at most " + std::to_string(limit.rlim_cur) + " may be open at once (ulimit -n)";
    return reason;
}

std::string DisplayName(const std::filesystem::path& name) { return name.string(); }

int ReadFully(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        // A short read moves buffer and offset together: if 10 bytes are wanted and 6 arrive, the
        // next call asks for 4 at offset + 6.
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

TInputFile::TInputFile(const std::filesystem::path& name, const std::optional<std::filesystem::path>& cardRoot)
    : name_(name)
{
    const std::string cannotOpen = "Cannot open file " + DisplayName(name);
    // Without O_NONBLOCK, opening a named pipe would wait for a writer forever.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    fd_ = cardRoot ? OpenOnCard(name, *cardRoot, kFlags) : ::open(name.c_str(), kFlags);
    if (fd_ < 0 && cardRoot && errno == EXDEV)
        throw EFileError(cannotOpen, "a link leads it outside the card " + DisplayName(*cardRoot));
    if (fd_ < 0)
        throw EFileError(cannotOpen, SystemReason(errno));

    // Check the opened file, never the path before opening it: that would race.
    struct stat info {};
    // A constructor that throws gets no destructor call, so the descriptor is closed here. Callers
    // turn errno into words before close can change it.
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
    // Clears O_NONBLOCK, needed only for the open; F_SETFL leaves the access mode and
    // close-on-exec alone.
    if (::fcntl(fd_, F_SETFL, 0) != 0)
        fail(SystemReason(errno));
    size_ = static_cast<std::uint64_t>(info.st_size);
}

TInputFile::~TInputFile() { ::close(fd_); }

void TInputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const
{
    const int error = ReadFully(fd_, offset, buffer);
    // Tested first because kEndOfFile is negative and no errno, so SystemReason has no words for
    // it.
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

Bytes ReadWholeFile(const std::filesystem::path& name, std::size_t maxBytes,
                    const std::optional<std::filesystem::path>& cardRoot)
{
    const TInputFile file(name, cardRoot);
    CheckWholeFileSize(name, file.Size(), maxBytes);
    // The cast cannot truncate: the size is at most maxBytes, itself a size_t.
    Bytes buffer(static_cast<std::size_t>(file.Size()));
    file.ReadAt(0, buffer);
    return buffer;
}

}  // namespace tamarell
