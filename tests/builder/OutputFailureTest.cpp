// What the build does with the output the user names, and with failures
// from the outside world. An output that is one of the inputs or not a
// regular file is refused before anything is written; a link is followed
// to the file it leads to; the new file keeps the old one's permissions; a
// folder that cannot be written and a disk that fills in the middle of the
// write are reported. Whatever fails, the earlier output and the inputs are
// unchanged and nothing is left over.
#include "builder/BorderCartridge.h"
#include "files/Exception.h"
#include "tests/support/BuildFolderTest.h"
#include "tests/support/Messages.h"
#include "tools/BmpWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamarell {
namespace {

namespace fs = std::filesystem;
using OutputFailure = test::BuildFolderTest;

// Runs `body` in a child process and gives its wait status: for what must
// not happen to the test program itself (a signal that ends it, giving up
// root).
template <typename Body>
int InChild(Body body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = -1;
    if (child > 0)
        waitpid(child, &status, 0);
    return status;
}

TEST_F(OutputFailure, FileSizeLimitIsAWriteFailureWithItsMessage)
{
    // A file size limit makes the write stop part way with EFBIG, as a full
    // disk stops it with ENOSPC. The limit's signal keeps its default
    // action, which ends the program unless the build ignores it.
    const auto before = Entries();
    const int status = InChild([&] {
        struct rlimit limited {};
        if (getrlimit(RLIMIT_FSIZE, &limited) != 0)
            return 3;
        limited.rlim_cur = 64 * 1024;
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0)
            return 3;
        return BuildMessage(picture_) == "Cannot write file border.ds.gba (File too large)" ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ExpectUnchanged(before);
}

TEST_F(OutputFailure, FolderThatCannotBeWritten)
{
    // Root writes anywhere, so the build runs in a child that gives up root.
    const auto before = Entries();
    ASSERT_EQ(chmod(".", 0555), 0);
    const int status = InChild([&] {
        if (geteuid() == 0 && setuid(65534) != 0)
            return 3;
        return BuildMessage(picture_) == "Cannot create file border.ds.gba (Permission denied)" ? 0 : 1;
    });
    chmod(".", 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ExpectUnchanged(before);
}

// --- An output that is one of the inputs -----------------------------------------

struct SameFileCase {
    const char* name;
    // Makes the output name lead to an input, and gives the output's name.
    std::string (*makeOutput)();
    std::string reason;  // "$" stands for the folder
};

void PrintTo(const SameFileCase& c, std::ostream* out) { *out << c.name; }

class OutputThatIsAnInput : public test::BuildFolderTest, public testing::WithParamInterface<SameFileCase> {};

TEST_P(OutputThatIsAnInput, IsRefusedAndDestroysNothing)
{
    test::WriteFile("p.bmp", tools::MakeBmp24(256, 192, [](int x, int y) { return RGB(x, y, 9); }));
    TImage picture;
    picture.Picture.LoadFromFile("p.bmp");
    CartridgeFiles files;
    files.Output = GetParam().makeOutput();
    const auto before = Entries();
    const Bytes pictureBytes = test::ReadFile("p.bmp");
    const Bytes templateBytes = test::ReadFile(kTemplateFileName);
    const Bytes loaderBytes = test::ReadFile(kLoaderFileName);

    std::string reason = GetParam().reason;
    if (const auto at = reason.find('$'); at != std::string::npos)
        reason.replace(at, 1, folder_.Path().string());
    EXPECT_EQ(BuildMessage(picture, files), "Cannot replace file " + files.Output.string() + " (" + reason + ")");
    EXPECT_EQ(test::ReadFile("p.bmp"), pictureBytes);
    EXPECT_EQ(test::ReadFile(kTemplateFileName), templateBytes);
    EXPECT_EQ(test::ReadFile(kLoaderFileName), loaderBytes);
    ExpectUnchanged(before);
}

const SameFileCase kSameFileCases[] = {
    {"Picture", [] { return std::string("p.bmp"); }, "it is the same file as the picture $/p.bmp"},
    {"PictureByAnotherPath", [] { return std::string("./p.bmp"); }, "it is the same file as the picture $/p.bmp"},
    {"Template", [] { return std::string(kTemplateFileName); }, "it is the same file as the template kestrin.dat"},
    {"LoaderThroughAHardLink",
     [] {
         fs::create_hard_link(kLoaderFileName, "hard.gba");
         return std::string("hard.gba");
     },
     "it is the same file as the loader test.bin"},
    {"TemplateThroughASymbolicLink",
     [] {
         fs::create_symlink(kTemplateFileName, "link.gba");
         return std::string("link.gba");
     },
     "it is the same file as the template kestrin.dat"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputThatIsAnInput, testing::ValuesIn(kSameFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- An output that is not a regular file ----------------------------------------

int gPipe[2] = {-1, -1};

struct NotRegularCase {
    const char* name;
    std::string (*makeOutput)();
    const char* reason;
};

void PrintTo(const NotRegularCase& c, std::ostream* out) { *out << c.name; }

class OutputThatIsNotARegularFile : public test::BuildFolderTest,
                                    public testing::WithParamInterface<NotRegularCase> {};

TEST_P(OutputThatIsNotARegularFile, IsRefusedAndLeftAsItWas)
{
    ASSERT_EQ(pipe(gPipe), 0);
    CartridgeFiles files;
    files.Output = GetParam().makeOutput();
    struct stat before {};
    ASSERT_EQ(stat(files.Output.c_str(), &before), 0);
    const auto entries = Entries();

    EXPECT_EQ(BuildMessage(picture_, files),
              "Cannot replace file " + files.Output.string() + " (" + GetParam().reason + ")");
    struct stat after {};
    ASSERT_EQ(stat(files.Output.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ExpectUnchanged(entries);
    close(gPipe[0]);
    close(gPipe[1]);
}

const NotRegularCase kNotRegularCases[] = {
    {"Folder",
     [] {
         fs::create_directories("folder.gba/inside");
         return std::string("folder.gba");
     },
     "it is a folder"},
    {"NamedPipe",
     [] {
         mkfifo("pipe.gba", 0600);
         return std::string("pipe.gba");
     },
     "it is not a regular file"},
    // The null device made here when the test may make devices (as root),
    // else reached through a link to /dev/null.
    {"DeviceNode",
     [] {
         if (mknod("device.gba", S_IFCHR | 0600, makedev(1, 3)) != 0)
             fs::create_symlink("/dev/null", "device.gba");
         return std::string("device.gba");
     },
     "it is not a regular file"},
    {"LinkToANamedPipe",
     [] {
         mkfifo("pipe", 0600);
         fs::create_symlink("pipe", "pipe.gba");
         return std::string("pipe.gba");
     },
     "it is not a regular file"},
    {"Socket",
     [] {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strcpy(address.sun_path, "socket.gba");
         bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         close(fd);
         return std::string("socket.gba");
     },
     "it is not a regular file"},
    // A link with no path of its own: what the kernel reaches is the pipe.
    {"LinkToStandardOutputThatIsAPipe",
     [] {
         fs::create_symlink("/proc/self/fd/" + std::to_string(gPipe[1]), "stdout.gba");
         return std::string("stdout.gba");
     },
     "it is not a regular file"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputThatIsNotARegularFile, testing::ValuesIn(kNotRegularCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A linked output -------------------------------------------------------------

struct LinkCase {
    const char* name;
    // Links border.ds.gba to its target and gives the target.
    std::string (*makeLink)();
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class LinkedOutput : public test::BuildFolderTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedOutput, ReplacesTheFileTheLinkLeadsToAndKeepsTheLink)
{
    fs::create_directory("card");
    fs::remove(kOutputFileName);
    const fs::path target = GetParam().makeLink();
    std::vector<std::string> entries = test::FolderEntries("card");
    if (!fs::exists(target))
        entries.push_back(target.filename().string());
    ASSERT_EQ(BuildMessage(picture_), test::kNoError);
    EXPECT_TRUE(fs::is_symlink(kOutputFileName));
    EXPECT_EQ(test::ReadFile(target),
              AssembleBorderCartridge(test::MakeRasterTemplate(), loader_, CaptureBorderRaster(picture_.Picture)));
    // The new file was made beside the target, and nothing else is left.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(test::FolderEntries("card"), entries);
}

const LinkCase kLinkCases[] = {
    {"Relative",
     [] {
         test::WriteFile("card/border.ds.gba", Bytes(10, 1));
         fs::create_symlink("card/border.ds.gba", kOutputFileName);
         return std::string("card/border.ds.gba");
     }},
    {"Absolute",
     [] {
         test::WriteFile("card/border.ds.gba", Bytes(10, 1));
         fs::create_symlink(fs::absolute("card/border.ds.gba"), kOutputFileName);
         return std::string("card/border.ds.gba");
     }},
    {"ThroughTwoLinksRelativeToEach",
     [] {
         test::WriteFile("card/final.gba", Bytes(10, 1));
         fs::create_symlink("final.gba", "card/middle.gba");
         fs::create_symlink("card/middle.gba", kOutputFileName);
         return std::string("card/final.gba");
     }},
    {"ToAFileNotYetMade",
     [] {
         fs::create_symlink("card/new.gba", kOutputFileName);
         return std::string("card/new.gba");
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, LinkedOutput, testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputFailure, LinkThatLeadsInACircleIsRefused)
{
    fs::remove(kOutputFileName);
    fs::create_symlink("other.gba", kOutputFileName);
    fs::create_symlink(kOutputFileName, "other.gba");
    const auto before = Entries();
    EXPECT_EQ(BuildMessage(picture_), "Cannot replace file border.ds.gba (Too many levels of symbolic links)");
    EXPECT_EQ(Entries(), before);
}

// --- Permissions ---------------------------------------------------------------

TEST_F(OutputFailure, ReplacedFileKeepsItsPermissionBits)
{
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}}) {
        ASSERT_EQ(chmod(kOutputFileName, mode), 0);
        ASSERT_EQ(BuildMessage(picture_), test::kNoError) << std::oct << mode;
        struct stat info {};
        ASSERT_EQ(stat(kOutputFileName, &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    }
}

TEST_F(OutputFailure, NewFileTakesTheUsualPermissions)
{
    fs::remove(kOutputFileName);
    const mode_t saved = umask(027);
    const std::string message = BuildMessage(picture_);
    umask(saved);
    ASSERT_EQ(message, test::kNoError);
    struct stat info {};
    ASSERT_EQ(stat(kOutputFileName, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode_t{0640});
}

}  // namespace
}  // namespace tamarell
