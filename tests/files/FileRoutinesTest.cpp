#include "files/FileRoutines.h"

#include "files/Exception.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Messages.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamarell {
namespace {

TEST(ReadWholeFile, ReadsEveryByteAndRefusesWhatIsTooLarge)
{
    test::TempFolder folder;
    const Bytes bytes = {1, 2, 3, 0, 5};
    test::WriteFile("data", bytes);
    EXPECT_EQ(ReadWholeFile("data", 5), bytes);
    EXPECT_EQ(ReadWholeFile("data", 5).capacity(), 5u);
    EXPECT_EQ(test::MessageOf<EFileError>([] { ReadWholeFile("data", 4); }),
              "File data is too large (5 bytes; at most 4 are accepted)");
    test::WriteFile("empty", {});
    EXPECT_TRUE(ReadWholeFile("empty", 0).empty());
}

TEST(TOutputFile, ReplacesWholeAndLeavesNothingElse)
{
    test::TempFolder folder;
    test::WriteFile("out", Bytes(1000, 7));
    TOutputFile output("out");
    output.Append(Bytes{1, 2, 3});
    output.Commit();
    EXPECT_EQ(test::ReadFile("out"), (Bytes{1, 2, 3}));
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{"out"});
}

// An output being written is not in the folder at all until it is complete:
// the new file has no name, so nothing can be left behind.
TEST(TOutputFile, NothingIsVisibleBeforeCommitAndNothingIsLeftWithout)
{
    test::TempFolder folder;
    test::WriteFile("out", Bytes(10, 7));
    {
        TOutputFile output("out");
        output.Append(Bytes(5000, 1));
        output.WriteAt(2, Bytes{9, 9});
        EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{"out"});
        EXPECT_EQ(test::ReadFile("out"), Bytes(10, 7));
    }
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{"out"});
    EXPECT_EQ(test::ReadFile("out"), Bytes(10, 7));
}

// Where a named temporary file is needed it is removed when the output is
// abandoned, and when a signal that ends the program arrives first.
TEST(TOutputFile, NamedTemporaryIsRemovedWhenAbandoned)
{
    test::TempFolder folder;
    {
        TOutputFile output("out", {}, TemporaryKind::Named);
        output.Append(Bytes(100, 1));
        EXPECT_EQ(test::FolderEntries(folder.Path()).size(), 1u);
    }
    EXPECT_TRUE(test::FolderEntries(folder.Path()).empty());
    {
        TOutputFile output("out", {}, TemporaryKind::Named);
        output.Append(Bytes{1, 2, 3});
        output.Commit();
    }
    EXPECT_EQ(test::ReadFile("out"), (Bytes{1, 2, 3}));
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{"out"});
}

// An output whose name was free when it opened never replaces a file that
// took the name meanwhile (another output of the same run, say): the commit
// is refused and both that file and the folder are left as they were.
TEST(TOutputFile, NeverReplacesAFileThatAppearedWhileItWasWritten)
{
    for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::Named}) {
        test::TempFolder folder;
        TOutputFile output("out", {}, kind);
        output.Append(Bytes(100, 1));
        test::WriteFile("out", Bytes{4, 5, 6});
        EXPECT_EQ(test::MessageOf<EFileError>([&] { output.Commit(); }),
                  "Cannot write file out (a file of that name appeared while it was written)");
        EXPECT_EQ(test::ReadFile("out"), (Bytes{4, 5, 6}));
    }
}

// The temporary name does not grow with the target's: a name of the longest
// length a folder takes can be written and then replaced.
TEST(TOutputFile, ReplacesAFileWhoseNameIsAsLongAsTheSystemAllows)
{
    test::TempFolder folder;
    const std::string longest(255, 'n');
    for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::Named}) {
        for (const std::uint8_t fill : {1, 2}) {
            TOutputFile output(longest, {}, kind);
            output.Append(Bytes(10, fill));
            output.Commit();
            EXPECT_EQ(test::ReadFile(longest), Bytes(10, fill));
        }
    }
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{longest});
}

struct InterruptCase {
    const char* name;
    int signal;
    TemporaryKind kind;
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

class InterruptedOutput : public testing::TestWithParam<InterruptCase> {};

// A child starts an output and is ended by the signal half way: it must die
// of that signal, and the folder must hold the old output alone.
TEST_P(InterruptedOutput, LeavesTheOldFileAndNothingElse)
{
    const InterruptCase& c = GetParam();
    test::TempFolder folder;
    test::WriteFile("border.ds.gba", Bytes(10, 7));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TOutputFile output("border.ds.gba", {}, c.kind);
        output.Append(Bytes(1 << 20, 1));
        ::kill(::getpid(), c.signal);
        ::pause();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{"border.ds.gba"});
    EXPECT_EQ(test::ReadFile("border.ds.gba"), Bytes(10, 7));
}

const InterruptCase kInterruptCases[] = {
    {"KilledUnnamed", SIGKILL, TemporaryKind::Unnamed},
    {"InterruptedUnnamed", SIGINT, TemporaryKind::Unnamed},
    {"InterruptedNamed", SIGINT, TemporaryKind::Named},
    {"TerminatedNamed", SIGTERM, TemporaryKind::Named},
    {"HungUpNamed", SIGHUP, TemporaryKind::Named},
};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedOutput, testing::ValuesIn(kInterruptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TOutputFile, SignalsKeepTheirActionsAfterwards)
{
    // The build changes what the cleanup signals and the file-size signal do
    // only while its output is open.
    test::TempFolder folder;
    {
        TOutputFile output("out", {}, TemporaryKind::Named);
        output.Append(Bytes{1});
        struct sigaction during {};
        ASSERT_EQ(sigaction(SIGTERM, nullptr, &during), 0);
        EXPECT_NE(during.sa_handler, SIG_DFL);
        output.Commit();
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        struct sigaction action {};
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

}  // namespace
}  // namespace tamarell
