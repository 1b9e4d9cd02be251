// Output failures from the outside world: a folder that cannot be written
// and a disk that fills in the middle of the write. In each case the build
// says what failed, the earlier output is unchanged and nothing is left over.
#include "builder/BorderCartridge.h"
#include "platform/Exception.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamarell {
namespace {

class OutputFailure : public testing::Test {
protected:
    void SetUp() override
    {
        test::WriteFile(kTemplateFileName, test::MakeRasterTemplate());
        test::WriteFile(kLoaderFileName, Bytes(20, 0x55));
        test::WriteFile(kOutputFileName, earlier_);
    }

    // The message of the failed build, or "(built)".
    std::string BuildMessage()
    {
        try {
            BuildBorderCartridge(picture_);
        } catch (const Exception& error) {
            return error.Message();
        }
        return "(built)";
    }

    void ExpectEverythingAsBefore()
    {
        EXPECT_EQ(test::ReadFile(kOutputFileName), earlier_);
        EXPECT_EQ(test::FolderEntries(folder_.Path()),
                  (std::vector<std::string>{kOutputFileName, kTemplateFileName, kLoaderFileName}));
    }

    test::TempFolder folder_;
    const Bytes earlier_ = Bytes(100, 0xEE);
    const TImage picture_ = test::BitmapImage(256, 192, [](int x, int y) { return RGB(x, y, 0); });
};

TEST_F(OutputFailure, DiskFullMidWrite)
{
    // A file size limit makes the write stop part way with EFBIG, as a full
    // disk stops it with ENOSPC; the signal the limit raises is ignored.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string message = BuildMessage();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(message, "Cannot write file border.ds.gba (File too large)");
    ExpectEverythingAsBefore();
}

TEST_F(OutputFailure, FolderThatCannotBeWritten)
{
    // Root writes anywhere, so the build runs in a child that gives up root.
    ASSERT_EQ(chmod(".", 0555), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        _exit(BuildMessage() == "Cannot create file border.ds.gba (Permission denied)" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(".", 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ExpectEverythingAsBefore();
}

}  // namespace
}  // namespace tamarell
