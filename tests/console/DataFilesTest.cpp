// Where the programs find "kestrin.dat" and "test.bin".
#include "builder/BorderCartridge.h"
#include "files/DataFiles.h"
#include "tests/console/ConsoleFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>


namespace tamarell {
namespace {

namespace fs = std::filesystem;

// The tests write files by relative path and expect them under folders_, so the current directory
// must be folder_ while they run. folder_ must stay declared before folders_, whose initializer
// uses its path.
class DataFileSearch : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories("first");
        fs::create_directories("second");
    }

    test::TempFolder folder_;
    const std::vector<fs::path> folders_ = {folder_.Path() / "first", folder_.Path() / "second"};
};

TEST_F(DataFileSearch, TakesTheCurrentDirectoryFirstThenTheFoldersInOrder)
{
    // The files appear in reverse order of precedence and none is removed, so each new one must
    // win over those already there.
    test::WriteFile("second/kestrin.dat", {2});
    EXPECT_EQ(FindDataFile(kTemplateFileName, folders_), folders_[1] / kTemplateFileName);
    test::WriteFile("first/kestrin.dat", {1});
    EXPECT_EQ(FindDataFile(kTemplateFileName, folders_), folders_[0] / kTemplateFileName);
    test::WriteFile("kestrin.dat", {0});
    EXPECT_EQ(FindDataFile(kTemplateFileName, folders_), fs::path(kTemplateFileName));
}

TEST_F(DataFileSearch, PassesOverAFolderOfThatName)
{
    // A search that only asked whether the name exists would stop at one of these two folders.
    fs::create_directories("test.bin");
    fs::create_directories("first/test.bin");
    test::WriteFile("second/test.bin", {1});
    EXPECT_EQ(FindDataFile(kLoaderFileName, folders_), folders_[1] / kLoaderFileName);
}

TEST_F(DataFileSearch, GivesThePlainNameWhenNoFolderHasTheFile)
{
    // Opening it then reports the file missing by the name the user knows.
    EXPECT_EQ(FindDataFile(kLoaderFileName, folders_), fs::path(kLoaderFileName));
    // With no folders to search, the fallback is the same.
    EXPECT_EQ(FindDataFile(kLoaderFileName, {}), fs::path(kLoaderFileName));
}

TEST(DataFolders, AreTheProgramsFolderAndTheInstalledDataFolderBesideIt)
{
    const std::vector<fs::path> folders = DataFolders();
    ASSERT_EQ(folders.size(), 2u);
    // This test program lies in the build's bin folder, beside the built
    // template and loader.
    EXPECT_TRUE(fs::equivalent(folders[0], test::BuiltTemplatePath().parent_path()));
    // Compared by spelling alone, so the installed folder need not exist in a build tree.
    EXPECT_EQ(folders[1], (folders[0] / ".." / "share" / "tamarell").lexically_normal());

    // The template is not in this new folder, so the search below has to find it through its
    // default folders.
    test::TempFolder empty;
    EXPECT_TRUE(fs::equivalent(FindDataFile(kTemplateFileName), test::BuiltTemplatePath()));
}

}  // namespace
}  // namespace tamarell
