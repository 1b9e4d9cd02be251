/*
 * Makes a uniquely named folder and moves the process into it; the destructor moves back before
 * deleting, and ignores errors because it must not throw.
 */
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tamarell::test {

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tamarell-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    // mkdtemp has replaced the XXXXXX in place, so the pattern now holds the real name.
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tamarell::test
