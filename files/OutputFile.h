// The output file that replaces its target only when complete.
#pragma once

#include "files/InputFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamarell {

// A file the build reads, which its output must therefore never replace:
// `role` says what it is in a message ("the template").
struct ProtectedInput {
    std::string role;
    std::filesystem::path name;
};

// How the new output is held until it is complete. Unnamed (O_TMPFILE, on
// Linux) leaves nothing in any folder while it is written, even under
// kill -9, and falls back to Named where the file system cannot (FAT and
// exFAT through FUSE); Named is a hidden temporary name beside the target,
// removed on failure and on SIGINT, SIGTERM and SIGHUP. Either kind, when it
// replaces a file, has a temporary name for the moment between linking the
// finished file and renaming it over the old one: kill -9 then leaves it
// (the other signals wait until the rename is done).
enum class TemporaryKind { Unnamed, Named };

// An output written in pieces that replaces its target only when committed,
// so that readers see either the old file or the complete new one.
//
// The target is `name`, or the file a symbolic link there leads to (the new
// file is then made beside that file and the link stays). Opening refuses,
// before anything is created, with "Cannot replace file NAME (REASON)":
//   - a target that is not a regular file ("it is a folder", "it is not a
//     regular file": devices, named pipes, sockets), and a link chain that
//     does not end (the system's reason);
//   - a target that is the same file (device and inode) as one of `inputs`
//     ("it is the same file as the picture p.bmp").
// A folder that does not allow a new file gives "Cannot create file NAME",
// and so does a named temporary file that OutputSignals cannot watch.
// The new file takes the permission bits of the file it replaces (an
// ordinary new file's when there is none), where the file system keeps
// modes at all (FAT and exFAT do not). A named temporary file is
// ".tamarell-XXXXXXXX.tmp", whatever the target's name. Writes past the end lengthen
// the file; a failed write is "Cannot write file NAME (REASON)", a full disk
// and a file-size limit included (the limit's signal is ignored while the
// output is open, so the write reports it). Destroying an output that was
// not committed leaves the target as it was and no file behind.
// With `cardRoot` (an SD card's folder) the target's folder is opened as
// OpenCardFolder (files/CardFolders.h) opens it: the file is made, named and
// renamed there, never off the card, whatever link appears on the way.
class TOutputFile {
public:
    explicit TOutputFile(const std::filesystem::path& name, std::span<const ProtectedInput> inputs = {},
                         TemporaryKind kind = TemporaryKind::Unnamed,
                         const std::optional<std::filesystem::path>& cardRoot = std::nullopt);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Appends `length` bytes of `input` from its start, copied by the kernel
    // where it can (copy_file_range) and through a small buffer where not.
    void AppendCopy(const TInputFile& input, std::uint64_t length);
    void Append(std::span<const std::uint8_t> bytes);
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
    std::uint64_t Size() const { return size_; }
    // Flushes the new file to disk and puts it in the target's place
    // ("Cannot replace file NAME (REASON)" when that fails). A target that
    // did not exist when the output was opened is never replaced: a file
    // that took its name meanwhile (another output of the run, say) stays,
    // and Commit raises "Cannot write file NAME (a file of that name
    // appeared while it was written)".
    void Commit();
    // Starts writing the new file's bytes to disk without waiting for
    // them: outputs committed one after another, each started first, wait
    // for their flushes together (one journal commit, not one a file).
    void StartFlush() const;

private:
    [[noreturn]] void Fail(const std::string& what, int error) const;
    [[noreturn]] void Fail(const std::string& what, const std::string& reason) const;
    void Discard() noexcept;

    std::filesystem::path name_;      // as the user named it, for messages
    std::filesystem::path target_;    // the file to replace: name_ with its links followed
    std::filesystem::path temporary_; // the named temporary file, when there is one
    int folder_ = -1;                 // the target's folder
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool replacing_ = false;          // whether the target exists
    bool committed_ = false;
};

// Refuses `name` as opening a TOutputFile there would ("Cannot replace file
// NAME (REASON)"), without creating anything: a run checks every output's
// name this way before it writes the first, then writes them one at a time.
void CheckOutputName(const std::filesystem::path& name, std::span<const ProtectedInput> inputs = {});

// The temporary files an earlier run left in `folder` (one ended by kill -9,
// or a card pulled out while it wrote), removed: regular files with the
// names TOutputFile alone makes (".tamarell-" and eight letters or digits,
// ".tmp"), unless a run still writes them (every output holds a lock on its
// new file while it lives). Returns their names. A folder that does not
// exist or cannot be read holds none. With `cardRoot` the folder is opened
// as OpenCardFolder opens it, and a folder off the card holds none.
std::vector<std::filesystem::path> RemoveLeftoverTemporaries(
    const std::filesystem::path& folder, const std::optional<std::filesystem::path>& cardRoot = std::nullopt);

}  // namespace tamarell
