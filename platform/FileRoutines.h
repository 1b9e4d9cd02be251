// The file routines the core uses. Every result is checked; a failure is an
// EFileError whose message names the file and says what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tamarell {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file into a buffer of exactly its length. A file longer
// than maxBytes is refused before anything is allocated for it, and so is
// anything but a regular file (a folder, a pipe, a device).
Bytes ReadWholeFile(const std::filesystem::path& name, std::size_t maxBytes);

// Replaces `name` with `contents` so that readers see either the old file or
// the complete new one: the bytes go to a temporary file in the same folder,
// which is flushed to disk and renamed over `name` only when complete. On any
// failure the temporary file is removed and an existing `name` is untouched.
void WriteFileReplacing(const std::filesystem::path& name, std::span<const std::uint8_t> contents);

// The file name as the user should read it in a message.
std::string DisplayName(const std::filesystem::path& name);

}  // namespace tamarell
