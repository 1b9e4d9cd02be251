// A fresh folder for one test, made the current directory while it lives;
// the earlier current directory comes back and the folder is removed after.
#pragma once

#include <filesystem>

namespace tamarell::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace tamarell::test
