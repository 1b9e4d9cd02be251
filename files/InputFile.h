// Files the core reads, in pieces or whole. Every result is checked; a
// failure is an EFileError whose message names the file and says what went
// wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamarell {

using Bytes = std::vector<std::uint8_t>;

// A regular file open for reading in pieces. Opening refuses anything but a
// regular file ("Cannot open file NAME" with the reason "it is a folder",
// "it is not a regular file" or the system's), without waiting on a named
// pipe; a read that finds the file shorter than it was when opened says so.
// With `cardRoot` (an SD card's folder) the file is opened as OpenOnCard
// (files/CardFolders.h) opens it, and one a link leads off the card is
// refused with the reason "a link leads it outside the card R".
class TInputFile {
public:
    explicit TInputFile(const std::filesystem::path& name,
                        const std::optional<std::filesystem::path>& cardRoot = std::nullopt);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    const std::filesystem::path& Name() const { return name_; }
    int Descriptor() const { return fd_; }
    // The length when the file was opened.
    std::uint64_t Size() const { return size_; }
    // Fills `buffer` from `offset` on.
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

private:
    std::filesystem::path name_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Reads the whole file into a buffer of exactly its length. A file longer
// than maxBytes is refused before anything is allocated for it ("File NAME
// is too large (N bytes; at most M are accepted)"), and so is anything
// TInputFile refuses.
Bytes ReadWholeFile(const std::filesystem::path& name, std::size_t maxBytes,
                    const std::optional<std::filesystem::path>& cardRoot = std::nullopt);
// ReadWholeFile's refusal of a file of `size` bytes, when it is over maxBytes.
void CheckWholeFileSize(const std::filesystem::path& name, std::uint64_t size, std::size_t maxBytes);

// The file name as the user should read it in a message.
std::string DisplayName(const std::filesystem::path& name);


// The system's words for an errno value; for too many open files (EMFILE),
// with the limit that was reached.
std::string SystemReason(int error);

// What ReadFully gives when the file ends before the buffer is full.
inline constexpr int kEndOfFile = -1;

// Fills the buffer from `offset`, through short and interrupted reads: 0, a
// failed read's errno, or kEndOfFile.
int ReadFully(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer);

}  // namespace tamarell
