// The library's run itself: what it holds back from signals while its
// threads encode, and what it names when a write fails part way.
#include "job/BorderJob.h"

#include "files/Exception.h"
#include "targets/GameCode.h"
#include "targets/LoaderTargets.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tests/support/TempFolder.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

namespace tamarell {
namespace {

// A card with `games` games for GBARunner2, each with its picture.
LibraryJob GbaRunner2Library(int games)
{
    std::filesystem::create_directories("card/roms");
    std::filesystem::create_directories("art");
    LibraryJob job;
    job.settings.sdRoot = std::filesystem::path("card");
    job.loaders = {FindLoaderTarget("gbarunner2")};
    for (int i = 0; i < games; ++i) {
        const std::string code = "G" + std::to_string(100 + i);
        Bytes rom(0xC0, 0);
        std::copy(code.begin(), code.end(), rom.begin() + kGameCodeOffset);
        test::WriteFile("card/roms/" + code + ".gba", rom);
        test::WriteFile("art/" + code + ".png",
                        tools::MakePng(32, 24, [i](int x, int) { return 0xFF000000u | static_cast<std::uint32_t>(x * 8 + i); }));
        job.games.push_back({"art/" + code + ".png", "card/roms/" + code + ".gba", {"card/_gba/frames/" + code + ".bin"}});
    }
    return job;
}

// The cleanup signals a thread of this process holds back, from its status.
bool BlocksCleanupSignals(const std::filesystem::path& task)
{
    std::ifstream status(task / "status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigBlk:"))
            continue;
        const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
        const auto bit = [](int signal) { return 1ull << (signal - 1); };
        return (blocked & bit(SIGINT)) && (blocked & bit(SIGTERM)) && (blocked & bit(SIGHUP));
    }
    return false;
}

// While the games are written, a signal can land only in the thread that
// writes: every thread the run starts holds the cleanup signals back (one
// landing in an encoder while the writer renames a file would find nothing
// to remove and end the run with a temporary left). And the handlers stay
// from the first batch to the last, even when no file is open between them.
TEST(LibraryJob, SignalsLandOnlyWhereTheyAreHandledAndTheHandlersStay)
{
    test::TempFolder folder;
    LibraryJob job = GbaRunner2Library(150);  // three batches of at most 64 files
    const pid_t self = ::getpid();
    const std::string writer = std::to_string(::gettid());
    int batches = 0;
    int threadsSeen = 0;
    RunLibraryJob(job, [&](std::size_t) {
        ++batches;
        struct sigaction action {};
        ASSERT_EQ(::sigaction(SIGINT, nullptr, &action), 0);
        EXPECT_NE(action.sa_handler, SIG_DFL) << "batch " << batches << " began without the handlers";
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(self) + "/task")) {
            if (task.path().filename() == writer)
                continue;
            ++threadsSeen;
            EXPECT_TRUE(BlocksCleanupSignals(task.path())) << "thread " << task.path().filename();
        }
    });
    EXPECT_GE(batches, 3);
    EXPECT_GT(threadsSeen, 0) << "the encoders were seen";
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL) << "the handlers go with the run";
}

// A write that fails part way names every file complete before it, by the
// name the run gave it, and the system's reason.
TEST(LibraryJob, AWriteThatFailsPartWayNamesEveryFileWritten)
{
    test::TempFolder folder;
    LibraryJob job = GbaRunner2Library(70);
    // The last game's folder cannot be made: a file stands there.
    test::WriteFile("card/blocked", Bytes{1});
    job.games.back().files = {"card/blocked/G169.bin"};
    const std::string message = test::MessageOf<Exception>([&] { RunLibraryJob(job); });
    EXPECT_NE(message.find("(while writing the borders of card/roms/G169.gba; the borders of the 64 games before "
                           "its batch are complete, 64 files: card/_gba/frames/G100.bin, card/_gba/frames/G101.bin, "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("card/_gba/frames/G163.bin)"), std::string::npos) << message;
    EXPECT_NE(message.find("(Not a directory)"), std::string::npos) << message;
}

}  // namespace
}  // namespace tamarell
