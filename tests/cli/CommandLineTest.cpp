// Runs tamarell-cli as a user would, in a folder of its own.
#include "builder/BorderCartridge.h"
#include "pictures/SampleFrame.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tamarell {
namespace {

using test::CliResult;
using test::RunCli;

// Gives each test a new folder with a template and a loader under their default names, so a run
// need name neither. Tests and program both use relative names, so they must share one current
// folder.
class CommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        test::WriteFile(kTemplateFileName, test::MakeRasterTemplate());
        test::WriteFile(kLoaderFileName, test::kFixtureLoader);
    }

    test::TempFolder folder_;
};

TEST_F(CommandLine, WithoutAPictureBuildsFromTheSampleFrameSilently)
{
    const CliResult run = RunCli("");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    TImage sample;
    sample.Picture.LoadFromBytes("bmp", SampleFrameBmp());
    EXPECT_EQ(test::ReadFile(kOutputFileName), test::ExpectedCartridge(sample));
}

TEST_F(CommandLine, BuildsFromABitmapWithNamedFiles)
{
    // Red follows x and green falls from 255 to 64 over the 192 rows, so a picture flipped or with
    // its axes swapped would give other colours.
    auto colour = [](int x, int y) { return RGB(x, 255 - y, 64); };
    test::WriteFile("Border.BMP", tools::MakeBmp24(256, 192, colour));
    // With the default names gone, a run that ignored --template or --loader would find no file to
    // read.
    std::filesystem::rename(kTemplateFileName, "other.dat");
    std::filesystem::rename(kLoaderFileName, "other.bin");
    const CliResult run = RunCli("--verbose --template other.dat --loader other.bin --output out.gba Border.BMP");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Wrote out.gba\n");
    EXPECT_EQ(test::ReadFile("out.gba"), test::ExpectedCartridge(test::BitmapImage(256, 192, colour)));
}

TEST_F(CommandLine, FailureIsOneLineOfTheErrorBoxTextAndWritesNothing)
{
    struct Case {
        std::string arguments;
        std::string message;
    };
    // Just the two signature bytes of a bitmap: enough to tell the kind, too little to hold a
    // valid picture.
    test::WriteFile("broken.bmp", Bytes{'B', 'M'});
    test::WriteFile("notes.txt", Bytes{'h', 'i', '\n'});
    const Case cases[] = {
        // The window says "Cannot open file missing.bmp."; here the reason follows.
        {"missing.bmp", "Cannot open file missing.bmp (No such file or directory)\n"},
        {"--fit cover .", "Cannot open file . (it is a folder)\n"},
        {"broken.bmp", "broken.bmp: Bitmap image is not valid.\n"},
        {"notes.txt", "notes.txt: Unknown kind of picture; the kinds read are JPEG Image File (.jpg, .jpeg), "
                      "Bitmaps (.bmp), Icons (.ico), Enhanced Metafiles (.emf), Metafiles (.wmf), PNG Images (.png), "
                      "GBARunner2 border tiles (.bin), open_agb_firm borders (.bgr), WebP Images (.webp), "
                      "GIF Images (.gif), TIFF Images (.tif, .tiff), "
                      "AVIF Images (.avif) and HEIC Images (.heic, .heif)\n"},
        {"--template none.dat", "Cannot open file none.dat (No such file or directory)\n"},
        {"--frames 2", "The template has no place for a second frame (no second marker after its picture)\n"},
    };
    // The cases share one folder, so a cartridge left by one would also fail the later ones. The
    // last two name no picture and so start from the sample frame.
    for (const Case& c : cases) {
        const CliResult run = RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_EQ(run.err, c.message) << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(kOutputFileName)) << c.arguments;
    }
}

TEST_F(CommandLine, UsageErrorsExitWithTwo)
{
    // Exit code 2 marks a command line that is not accepted, 1 a run that fails at its work. The
    // quotes in --output '' pass an empty name, refused like --output=.
    for (const char* arguments : {"--bogus", "-x", "--output", "-o", "--output ''", "--output=", "a.bmp b.bmp",
                                  "--frames 3", "--frames 2 --dither ordered",
                                  "--frames 2 --target akmenu"}) {
        const CliResult run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.err.find("Try 'tamarell-cli --help'"), std::string::npos) << arguments;
    }
    // Nothing in the loop deletes the output, so one look afterwards covers all its runs.
    EXPECT_FALSE(std::filesystem::exists(kOutputFileName));

    const CliResult help = RunCli("--help");
    EXPECT_EQ(help.exitCode, 0);
    // A search with rfind from position 0 can match only there, so this checks how the text
    // begins.
    EXPECT_EQ(help.out.rfind("Usage: tamarell-cli", 0), 0u);
    const CliResult version = RunCli("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("tamarell-cli ", 0), 0u);
    EXPECT_EQ(RunCli("-h").out, help.out);
    EXPECT_EQ(RunCli("-V").out, version.out);
}

TEST_F(CommandLine, AcceptsTheUsualFormsOfOptions)
{
    // A bare leading dash would read as an option, so each form below puts the name after -- or
    // behind ./ instead.
    test::WriteFile("-dash.bmp", tools::MakeBmp24(256, 192, [](int, int) { return RGB(1, 2, 3); }));
    const CartridgeImage expected = test::ExpectedCartridge(test::BitmapImage(256, 192, [](int, int) { return RGB(1, 2, 3); }));
    for (const char* arguments : {"--output=out.gba -- -dash.bmp", "-o out.gba -- -dash.bmp",
                                  "-oout.gba -- -dash.bmp", "--out out.gba ./-dash.bmp", "./-dash.bmp -o out.gba"}) {
        const CliResult run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments << ": " << run.err;
        EXPECT_EQ(test::ReadFile("out.gba"), expected) << arguments;
        // Otherwise a form that wrote nothing would pass on the file left by the one before.
        std::filesystem::remove("out.gba");
    }
}

TEST_F(CommandLine, AnUnwritableStandardOutputIsAFailure)
{
    // On Linux, writes to /dev/full fail as if the disk were full. With --verbose it is the line
    // naming the written file that cannot be printed.
    for (const char* arguments : {"--help", "--version", "--verbose"}) {
        const CliResult run = RunCli(arguments, "/dev/full");
        EXPECT_EQ(run.exitCode, 1) << arguments;
        EXPECT_NE(run.err.find("cannot write to standard output"), std::string::npos) << arguments;
    }
}

}  // namespace
}  // namespace tamarell
