#include "tests/support/BuildFolderTest.h"

#include "platform/Exception.h"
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
    return MessageOf<Exception>([&] { BuildBorderCartridge(preview, files); });
}

void BuildFolderTest::ExpectUnchanged(const std::vector<std::string>& entries) const
{
    EXPECT_EQ(ReadFile(kOutputFileName), earlier_);
    EXPECT_EQ(Entries(), entries);
}

void BuildFolderTest::ExpectFailureLeavesEverything(const TImage& preview, const std::string& message) const
{
    const std::vector<std::string> before = Entries();
    EXPECT_EQ(BuildMessage(preview), message);
    ExpectUnchanged(before);
}

}  // namespace tamarell::test
