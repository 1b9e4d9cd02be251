#include "files/FileRoutines.h"

#include "files/CardFolders.h"

#include "files/Exception.h"
#include "files/FatNames.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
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

// A run may hold several named temporary files at once (a file and its
// preview; a file system without unnamed files): a signal removes them all.
class InterruptedOutputs : public testing::TestWithParam<int> {};

TEST_P(InterruptedOutputs, LeaveEveryOldFileAndNoTemporary)
{
    const int signal = GetParam();
    constexpr int kOutputs = 20;
    test::TempFolder folder;
    std::vector<std::string> names;
    for (int i = 0; i < kOutputs; ++i) {
        names.push_back("out" + std::to_string(i + 10));
        test::WriteFile(names.back(), Bytes(10, 7));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<std::unique_ptr<TOutputFile>> outputs;
        for (const std::string& name : names) {
            outputs.push_back(std::make_unique<TOutputFile>(name, std::span<const ProtectedInput>{},
                                                            TemporaryKind::Named));
            outputs.back()->Append(Bytes(1000, 1));
        }
        ::kill(::getpid(), signal);
        ::pause();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(test::FolderEntries(folder.Path()), names);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedOutputs, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// CheckOutputName refuses what opening would, in the same words, and
// leaves nothing behind; a name it accepts opens.
TEST(CheckOutputName, RefusesAsOpeningWouldWithoutMakingAnything)
{
    test::TempFolder folder;
    std::filesystem::create_directory("folder");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    test::WriteFile("picture.bmp", Bytes{1});
    std::filesystem::create_symlink("picture.bmp", "link.bmp");
    std::filesystem::create_symlink("loop", "loop");
    const ProtectedInput inputs[] = {{"the picture", "picture.bmp"}};
    struct Case {
        const char* name;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {"folder", "Cannot replace file folder (it is a folder)"},
        {"pipe", "Cannot replace file pipe (it is not a regular file)"},
        {"link.bmp", "Cannot replace file link.bmp (it is the same file as the picture picture.bmp)"},
        {"loop", "Cannot replace file loop (Too many levels of symbolic links)"},
        {"new.bmp", nullptr},
        {"folder/new.bmp", nullptr},
    };
    const std::vector<std::string> before = test::FolderEntries(".");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.message) {
            EXPECT_NO_THROW(CheckOutputName(c.name, inputs));
            continue;
        }
        EXPECT_EQ(test::MessageOf<EFileError>([&] { CheckOutputName(c.name, inputs); }), c.message);
        EXPECT_EQ(test::MessageOf<EFileError>([&] { TOutputFile output(c.name, inputs); }), c.message);
    }
    EXPECT_EQ(test::FolderEntries("."), before);
    EXPECT_TRUE(std::filesystem::is_empty("folder"));
}

// A run checks its files are on the card (CheckOnCard) long before it opens
// them; a link put in place after that check must not lead a write, or a
// folder it makes, off the card. Each case checks, then plants the link.
TEST(CardFolders, ALinkPlantedAfterTheCheckLeadsNoWriteOffTheCard)
{
    const std::string refusal = "Cannot write file card/_gba/border.bmp (a link leads it outside the card card)";
    struct Case {
        const char* description;
        std::function<void()> plant;
        bool folderLeadsOff;  // folders made below it would be off the card too
    };
    const Case cases[] = {
        {"the folder swapped for a link off the card",
         [] {
             std::filesystem::remove_all("card/_gba");
             std::filesystem::create_directory_symlink("../outside", "card/_gba");
         },
         true},
        {"the file made a link off the card",
         [] { std::filesystem::create_symlink("../../outside/border.bmp", "card/_gba/border.bmp"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        test::TempFolder folder;
        std::filesystem::create_directories("card/_gba");
        std::filesystem::create_directory("outside");
        test::WriteFile("outside/border.bmp", Bytes{1, 2, 3});
        CheckOnCard("card/_gba/border.bmp", "card");
        c.plant();
        EXPECT_EQ(test::MessageOf<Exception>([] {
                      TOutputFile output("card/_gba/border.bmp", {}, TemporaryKind::Unnamed, "card");
                      output.Append(Bytes{9});
                      output.Commit();
                  }),
                  refusal);
        EXPECT_EQ(test::ReadFile("outside/border.bmp"), (Bytes{1, 2, 3}));
        if (c.folderLeadsOff) {
            CardFolders folders("card");
            EXPECT_EQ(test::MessageOf<Exception>([&] { folders.MakeFor("card/_gba/deeper/border.bmp"); }),
                      "Cannot write file card/_gba/deeper/border.bmp (a link leads it outside the card card)");
            EXPECT_FALSE(std::filesystem::exists("outside/deeper"));
        }
    }
    // A link that stays on the card is followed, as CheckOnCard allows.
    test::TempFolder folder;
    std::filesystem::create_directories("card/frames");
    std::filesystem::create_directory_symlink("frames", "card/_gba");
    TOutputFile output("card/_gba/border.bmp", {}, TemporaryKind::Unnamed, "card");
    output.Append(Bytes{9});
    output.Commit();
    EXPECT_EQ(test::ReadFile("card/frames/border.bmp"), Bytes{9});
}

// The same while a link comes and goes as fast as it can: no write ever
// lands off the card, however the moments fall.
TEST(CardFolders, ALinkThatComesAndGoesNeverLeadsAWriteOffTheCard)
{
    test::TempFolder folder;
    std::filesystem::create_directories("card/_gba");
    std::filesystem::create_directory("outside");
    std::atomic<bool> stop = false;
    // Renames are atomic: "_gba" is always either the folder or the link.
    std::filesystem::create_directory_symlink("../outside", "card/away");
    std::thread swapper([&] {
        while (!stop) {
            ::rename("card/_gba", "card/real-gba");
            ::rename("card/away", "card/_gba");
            ::rename("card/_gba", "card/away");
            ::rename("card/real-gba", "card/_gba");
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    int written = 0;
    while (std::chrono::steady_clock::now() < until) {
        try {
            CheckOnCard("card/_gba/border.bmp", "card");
            TOutputFile output("card/_gba/border.bmp", {}, TemporaryKind::Unnamed, "card");
            output.Append(Bytes{9});
            output.Commit();
            ++written;
        } catch (const Exception&) {
        }
    }
    stop = true;
    swapper.join();
    EXPECT_TRUE(std::filesystem::is_empty("outside")) << "a write left the card (" << written << " on it)";
}

TEST(FatNameProblem, SaysWhatACardCannotHold)
{
    struct Case {
        const char* name;
        const char* problem;  // nullptr: accepted
    };
    const Case cases[] = {
        {"zelda", nullptr},
        {"My Game", nullptr},
        {"a.b", nullptr},
        {"caf\xC3\xA9", nullptr},
        {"", "is empty"},
        {"..", "names a folder, not a file"},
        {"a:b", "holds ':', which FAT cannot store in a name"},
        {"../.", "holds '/', which FAT cannot store in a name"},
        {"a\\b", "holds '\\', which FAT cannot store in a name"},
        {"x\"y", "holds '\"', which FAT cannot store in a name"},
        {"new\nline", "holds the control character 0x0A, which no file name on a card may hold"},
        {"del\x7F", "holds the control character 0x7F, which no file name on a card may hold"},
        {"theme.", "ends with a dot, which FAT drops from a name"},
        {"theme ", "ends with a space, which FAT drops from a name"},
        {".hidden", "starts with '.', which hides the file from the loaders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> problem = FatNameProblem(c.name);
        if (c.problem)
            EXPECT_EQ(problem, std::string(c.problem));
        else
            EXPECT_EQ(problem, std::nullopt);
    }
    for (const char c : std::string_view("*<>?|"))
        EXPECT_NE(FatNameProblem(std::string("a") + c), std::nullopt) << c;
}

// A name that stays one name: what the card's settings and the web page's
// copy of a card accept. Characters FAT refuses are not its business.
TEST(IsNameOnCard, TakesOneNameAndNothingThatLeavesIt)
{
    const std::pair<const char*, bool> cases[] = {
        {"zelda", true},   {"a:b", true},      {".hidden", true}, {"theme.", true}, {"caf\xC3\xA9", true},
        {"", false},       {".", false},       {"..", false},     {"a/b", false},   {"a\\b", false},
        {"/", false},      {"new\nline", false}, {"del\x7F", false}, {"tab\t", false},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(IsNameOnCard(name), plain) << name;
}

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
