/*
 * Replaces a file with a byte buffer, closing it before the result is read so a failed flush
 * counts too.
 */
#include "tools/ByteWriter.h"

#include <fstream>

namespace tamarell::tools {

bool WriteFile(const std::filesystem::path& name, const Bytes& bytes)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return static_cast<bool>(file);
}

}  // namespace tamarell::tools
