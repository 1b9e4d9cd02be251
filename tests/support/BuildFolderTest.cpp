/*
 * Fills the temporary folder with a template, a loader and an earlier output, then runs border
 * jobs there and compares the message, the output's bytes and the folder's entries with what a
 * test expects.
 */
#include "tests/support/BuildFolderTest.h"

#include "job/BorderJob.h"

#include "files/Exception.h"
#include "tests/support/Messages.h"

namespace tamarell::test {

BuildFolderTest::BuildFolderTest()
{
    WriteFile(kTemplateFileName, MakeRasterTemplate());
    WriteFile(kLoaderFileName, loader_);
    WriteFile(kOutputFileName, earlier_);
}

std::string BuildFolderTest::BuildMessage(const TImage& preview, const CartridgeFiles& files) const
{
    // As the window's Create builds: the cartridge, the picture as it is.
    BorderSettings settings;
    settings.files = files;
    return MessageOf<Exception>([&] { RunBorderJob(settings, preview.Picture); });
}

void BuildFolderTest::ExpectUnchanged(const std::vector<std::string>& entries) const
{
    EXPECT_EQ(ReadFile(kOutputFileName), earlier_);
    EXPECT_EQ(Entries(), entries);
}

void BuildFolderTest::ExpectFailureLeavesEverything(const TImage& preview, const std::string& message) const
{
    // Listed before the build runs, so that a file the failed build adds or removes shows.
    const std::vector<std::string> before = Entries();
    EXPECT_EQ(BuildMessage(preview), message);
    ExpectUnchanged(before);
}

}  // namespace tamarell::test
