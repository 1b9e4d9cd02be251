// A test fixture for builds from files: a temporary folder holding a
// template with room for the raster, a loader and an earlier output.
#pragma once

#include "builder/BorderCartridge.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamarell::test {

class BuildFolderTest : public testing::Test {
protected:
    BuildFolderTest();

    // The failed build's message, or kNoError.
    std::string BuildMessage(const TImage& preview, const CartridgeFiles& files = {}) const;
    std::vector<std::string> Entries() const { return FolderEntries(folder_.Path()); }
    // The earlier output is as it was and the folder holds `entries`.
    void ExpectUnchanged(const std::vector<std::string>& entries) const;
    // The build fails with `message` and leaves the folder as it was.
    void ExpectFailureLeavesEverything(const TImage& preview, const std::string& message) const;

    TempFolder folder_;
    const Bytes& loader_ = kFixtureLoader;
    const Bytes earlier_ = Bytes(100, 0xEE);
    const TImage picture_ = BitmapImage(256, 192, [](int x, int y) { return RGB(x, y, 0); });
};

}  // namespace tamarell::test
