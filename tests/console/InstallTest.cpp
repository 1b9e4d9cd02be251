// An installed tree finds its own data files.
#include "builder/BorderCartridge.h"
#include "tests/console/ConsoleFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "pictures/SampleFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tamarell {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& name)
{
    if (!fs::exists(name))
        return "(no " + name.string() + ")";
    const Bytes bytes = test::ReadFile(name);
    return std::string(bytes.begin(), bytes.end());
}

// Installs the whole build under a temporary prefix and runs the installed
// command line in an empty folder: it must find the installed data files
// and write its output there.
TEST(InstalledTree, BuildsFromItsInstalledDataFilesIntoTheCurrentDirectory)
{
    test::TempFolder folder;
    const fs::path prefix = folder.Path() / "prefix";
    const std::string install = std::string("'") + TAMARELL_CMAKE_COMMAND + "' --install '" + TAMARELL_BUILD_DIR +
                                "' --prefix '" + prefix.string() + "' >install.log 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << install << "\n" << Text("install.log");
    EXPECT_EQ(test::ReadFile(prefix / "share/tamarell/kestrin.dat"), test::BuiltTemplate());
    EXPECT_EQ(test::ReadFile(prefix / "share/tamarell/test.bin"), test::BuiltLoader());

    fs::create_directories("work");
    const std::string run = "cd work && '" + (prefix / "bin/tamarell-cli").string() + "' >../cli.log 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << run << "\n" << Text("cli.log");
    TImage sample;
    sample.Picture.LoadFromBytes("bmp", SampleFrameBmp());
    EXPECT_EQ(test::ReadFile("work/border.ds.gba"), test::BuildCartridge(CaptureBorderRaster(sample.Picture)));
}

}  // namespace
}  // namespace tamarell
