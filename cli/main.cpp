// tamarell-cli: the Create command without the window.
//
//   tamarell-cli [options] [PICTURE]
//
// Builds border.ds.gba from PICTURE (the sample frame when none is given),
// kestrin.dat and test.bin. The output goes to the current directory unless
// named; the data files are looked for there, then beside the program, then
// in its installed data folder. The options (cli/Options.cpp) fill in one
// border job (job/BorderJob.h), which does the work; with --sd-root the
// loader's settings on the card (card/CardSettings.h) say where its file
// goes. --check judges a border file instead.
#include "card/CardBorders.h"
#include "card/CardSettings.h"
#include "card/GameLibrary.h"
#include "cli/LibraryRun.h"
#include "cli/Options.h"
#include "job/BorderJob.h"
#include "files/CardFolders.h"
#include "files/Exception.h"
#include "files/FileRoutines.h"
#include "pictures/Picture.h"
#include "pictures/SampleFrame.h"

#include <cerrno>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstring>
#include <exception>

namespace {

using namespace tamarell;

int CheckBorderFile(const std::filesystem::path& file)
{
    const BorderFileVerdict verdict = JudgeBorderFile(file, ReadBorderFile(file));
    std::fputs(verdict.report.c_str(), stdout);
    return verdict.fits ? cli::kExitSuccess : cli::kExitBuildFailed;
}

// --verbose says what was written as each file is complete, then the figures.
JobReport VerboseReport()
{
    JobReport report;
    report.wrote = [](const std::filesystem::path& file) { std::printf("Wrote %s\n", DisplayName(file).c_str()); };
    report.colourError = [](double error) {
        std::printf("Colour error %.2f (mean per channel in 8-bit units over the border strips, after a "
                    "blur of 1 pixel)\n",
                    error);
    };
    report.palette = [](const IndexedBorder& indexed) {
        std::printf("Palette of %d colours: error %.3f mean, %d at most (5-bit steps per channel)\n",
                    indexed.colours, indexed.meanChannelError, indexed.maxChannelError);
    };
    return report;
}

// Every run says which temporary files of an earlier, stopped run it
// removed.
JobReport SayingLeftovers(JobReport report)
{
    report.removedLeftover = [](const std::filesystem::path& removed) {
        std::printf("%s: removed, a temporary file an earlier run left\n", DisplayName(removed).c_str());
    };
    return report;
}

// A border for each of several loaders, or for every loader on the card
// (card/CardBorders.h), one line a loader.
int BuildForLoaders(const cli::Options& options, const TPicture& picture)
{
    const BorderSettings& job = options.job;
    std::vector<LoaderOnCard> loaders;
    if (options.everyLoaderOnCard) {
        CheckCardRoot(*job.sdRoot);
        loaders = LoadersFoundOnCard(*job.sdRoot, "; name one with --target");
    } else {
        for (const LoaderTarget* target : options.targets)
            loaders.push_back({target, "named by --target"});
    }
    WriteLoaderBorders(job, loaders, picture, SayingLeftovers(options.verbose ? VerboseReport() : JobReport{}),
                       [](const std::string& line) { std::printf("%s\n", line.c_str()); });
    return cli::kExitSuccess;
}

int Build(cli::Options options)
{
    if (options.check)
        return CheckBorderFile(*options.check);
    if (options.gameArt)
        return cli::RunLibrary(options);
    if (options.everyLoaderOnCard || options.targets.size() > 1) {
        TPicture picture;
        if (options.job.picture)
            picture.LoadFromFile(*options.job.picture);
        else
            picture.LoadFromBytes("bmp", SampleFrameBmp());
        return BuildForLoaders(options, picture);
    }
    // A loader's place on a card is where its own settings say.
    BorderSettings& job = options.job;
    if (job.sdRoot)
        CheckCardRoot(*job.sdRoot);
    if (job.target && job.sdRoot)
        job.card = ReadCardChoices(*job.sdRoot, *job.target, job.theme);
    TPicture picture;
    if (options.job.picture)
        picture.LoadFromFileByContent(*options.job.picture, ShownSizeFor(options.job));
    else
        picture.LoadFromBytes("bmp", SampleFrameBmp());
    std::vector<std::string> written;
    const JobReport report =
        RecordingWritten(SayingLeftovers(options.verbose ? VerboseReport() : JobReport{}), written);
    RunSayingWhatWasWritten([&] { RunBorderJob(options.job, picture, report); }, written);
    return cli::kExitSuccess;
}

int BuildFailed(const std::string& message)
{
    std::fprintf(stderr, "%s\n", ErrorLine(message).c_str());
    return cli::kExitBuildFailed;
}

// What was printed must have reached its reader: a full disk or a closed
// pipe behind standard output is a failure, not a silent success.
int CheckStandardOutput(int exitCode)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tamarell-cli: cannot write to standard output (%s)\n",
                     errno ? std::strerror(errno) : "write error");
        return exitCode == cli::kExitSuccess ? cli::kExitBuildFailed : exitCode;
    }
    return exitCode;
}

// The command line runs once and ends, so memory it frees may stay with it.
// glibc gives large blocks back to the system at once and takes them again
// page by page, a page fault each: a library run paid a tenth of its time
// for that.
void KeepFreedMemory()
{
#ifdef __GLIBC__
    constexpr int kLargestFromHeap = 32 << 20;  // glibc's own ceiling
    constexpr int kNeverTrim = 1 << 30;
    mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
    mallopt(M_TRIM_THRESHOLD, kNeverTrim);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    KeepFreedMemory();
    const cli::ParsedArguments parsed = cli::ParseArguments(argc, argv, FindCartridgeFiles());
    if (parsed.exitCode)
        return CheckStandardOutput(*parsed.exitCode);
    try {
        return CheckStandardOutput(Build(parsed.options));
    } catch (const std::bad_alloc&) {
        return BuildFailed("Out of memory");
    } catch (const std::exception& error) {
        return BuildFailed(TextWithReason(error));
    }
}
