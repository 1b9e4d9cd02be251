// Output failures from the outside world: a folder that cannot be written
// and a disk that fills in the middle of the write. In each case the build
// says what failed, the earlier output is unchanged and nothing is left over.
#include "builder/BorderCartridge.h"
#include "platform/Exception.h"
#include "tests/support/BuildFolderTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamarell {
namespace {

using OutputFailure = test::BuildFolderTest;

TEST_F(OutputFailure, DiskFullMidWrite)
{
    // A file size limit makes the write stop part way with EFBIG, as a full
    // disk stops it with ENOSPC; the signal the limit raises is ignored.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto before = Entries();
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string message = BuildMessage(picture_);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(message, "Cannot write file border.ds.gba (File too large)");
    ExpectUnchanged(before);
}

TEST_F(OutputFailure, FolderThatCannotBeWritten)
{
    // Root writes anywhere, so the build runs in a child that gives up root.
    const auto before = Entries();
    ASSERT_EQ(chmod(".", 0555), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        _exit(BuildMessage(picture_) == "Cannot create file border.ds.gba (Permission denied)" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(".", 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ExpectUnchanged(before);
}

}  // namespace
}  // namespace tamarell
