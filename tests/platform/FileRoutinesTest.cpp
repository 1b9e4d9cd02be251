/*
 * Checks reading with a size limit and replacing a file, using real files in a temporary folder
 * that the bare file names must resolve to.
 */
#include "platform/FileRoutines.h"

#include "platform/Exception.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace tamarell {
namespace {

TEST(ReadWholeFile, ReadsEveryByteAndRefusesWhatIsTooLarge)
{
    test::TempFolder folder;
    const Bytes bytes = {1, 2, 3, 0, 5};
    test::WriteFile("data", bytes);
    // The limit is inclusive: five bytes pass at 5 and throw at 4.
    EXPECT_EQ(ReadWholeFile("data", 5), bytes);
    EXPECT_EQ(ReadWholeFile("data", 5).capacity(), 5u);
    try {
        ReadWholeFile("data", 4);
        FAIL() << "read past the limit";
    } catch (const EFileError& error) {
        EXPECT_STREQ(error.what(), "File data is too large (5 bytes; at most 4 are accepted)");
    }
    test::WriteFile("empty", {});
    EXPECT_TRUE(ReadWholeFile("empty", 0).empty());
}

TEST(WriteFileReplacing, ReplacesWholeAndLeavesNothingElse)
{
    test::TempFolder folder;
    // The old content is longer than the new, so a write without truncation would leave a tail of
    // sevens.
    test::WriteFile("out", Bytes(1000, 7));
    WriteFileReplacing("out", Bytes{1, 2, 3});
    EXPECT_EQ(test::ReadFile("out"), (Bytes{1, 2, 3}));
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{"out"});
}

}  // namespace
}  // namespace tamarell
