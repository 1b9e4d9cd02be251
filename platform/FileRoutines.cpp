#include "platform/FileRoutines.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tamarell {
namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// Closes the descriptor when the scope ends, whatever path leaves it.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result: close() is where some file systems
    // first say that a write did not reach the disk.
    int Close()
    {
        int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

}  // namespace

std::string DisplayName(const std::filesystem::path& name) { return name.string(); }

Bytes ReadWholeFile(const std::filesystem::path& name, std::size_t maxBytes)
{
    const std::string cannotOpen = "Cannot open file " + DisplayName(name);
    // Without O_NONBLOCK, opening a named pipe would wait for a writer forever.
    FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        throw EFileError(cannotOpen, SystemReason(errno));

    // Check the opened file, never the path before opening it: that would race.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw EFileError(cannotOpen, SystemReason(errno));
    if (S_ISDIR(info.st_mode))
        throw EFileError(cannotOpen, "it is a folder");
    if (!S_ISREG(info.st_mode))
        throw EFileError(cannotOpen, "it is not a regular file");
    if (::fcntl(file.get(), F_SETFL, 0) != 0)
        throw EFileError(cannotOpen, SystemReason(errno));
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        throw EFileError("File " + DisplayName(name) + " is too large (" + std::to_string(info.st_size) +
                         " bytes; at most " + std::to_string(maxBytes) + " are accepted)");

    Bytes buffer(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t got = ::read(file.get(), buffer.data() + done, buffer.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EFileError("Cannot read file " + DisplayName(name), SystemReason(errno));
        if (got == 0)
            throw EFileError("Cannot read file " + DisplayName(name) + " whole", "it became shorter while being read");
        done += static_cast<std::size_t>(got);
    }
    return buffer;
}

void WriteFileReplacing(const std::filesystem::path& name, std::span<const std::uint8_t> contents)
{
    std::filesystem::path temporary = name;
    temporary += ".tmp-XXXXXX";
    std::string pattern = temporary.string();
    FileHandle file(::mkstemp(pattern.data()));
    if (file.get() < 0)
        throw EFileError("Cannot create file " + DisplayName(name) + " (" + SystemReason(errno) + ")");

    // From here on, every failure removes the temporary file before it reports.
    auto fail = [&](const std::string& what) {
        int error = errno;
        ::unlink(pattern.c_str());
        throw EFileError(what + " " + DisplayName(name) + " (" + SystemReason(error) + ")");
    };

    // mkstemp makes the file readable by its owner alone; give the output
    // the permissions an ordinary new file would have.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.get(), 0666 & ~mask) != 0)
        fail("Cannot write file");

    std::size_t done = 0;
    while (done < contents.size()) {
        ssize_t put = ::write(file.get(), contents.data() + done, contents.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0)
            errno = ENOSPC;
        if (put <= 0)
            fail("Cannot write file");
        done += static_cast<std::size_t>(put);
    }
    if (::fsync(file.get()) != 0)
        fail("Cannot write file");
    if (file.Close() != 0)
        fail("Cannot write file");
    if (::rename(pattern.c_str(), name.c_str()) != 0)
        fail("Cannot replace file");
}

}  // namespace tamarell
