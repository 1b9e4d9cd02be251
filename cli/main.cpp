// tamarell-cli: the Create command without the window.
//
//   tamarell-cli [options] [PICTURE]
//
// Builds border.ds.gba from PICTURE (the sample frame when none is given),
// kestrin.dat and test.bin. The output goes to the current directory unless
// named; the data files are looked for there, then beside the program, then
// in its installed data folder. The options (cli/Options.cpp) fill in one
// border request (job/BorderRequest.h), whose one run (card/BorderRun.h)
// does the work and reports; cli/Words.cpp words the report and the
// refusals. --check judges a border file instead.
#include "card/BorderRun.h"
#include "cli/Options.h"
#include "cli/Words.h"
#include "files/Exception.h"
#include "files/FileRoutines.h"

#include <unistd.h>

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
    if (verdict.cartridgeImage)
        std::puts(cli::CartridgeCheckAdvice().c_str());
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

// One line on standard error, rewritten in place, while a library's
// borders are written; nothing when standard error is not a terminal.
class ProgressLine {
public:
    ProgressLine() : shown_(isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(std::size_t done, std::size_t total)
    {
        if (shown_)
            std::fprintf(stderr, "\rWriting borders: game %zu of %zu", done + 1, total);
    }
    void Clear()
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    bool shown_;
};

// The options are one request; its run's report is printed as it goes (a
// line a loader) or, for a library, once it is written.
int Build(const cli::Options& options)
{
    if (options.check)
        return CheckBorderFile(*options.check);
    const BorderRequest request = cli::RequestOf(options);
    RunProgress progress;
    if (options.verbose)
        progress.job = VerboseReport();
    progress.job.removedLeftover = [](const std::filesystem::path& removed) {
        std::printf("%s: removed, a temporary file an earlier run left\n", DisplayName(removed).c_str());
    };
    if (cli::SaysEachLoader(request) && !request.gameArt) {
        progress.loaderDone = [&request](const LoaderOutcome& loader) {
            std::printf("%s\n", cli::LoaderLine(loader, request).c_str());
        };
    } else if (!request.gameArt) {
        // One loader's file says nothing, but what its screen did to the
        // options asked for.
        progress.loaderDone = [](const LoaderOutcome& loader) {
            if (const std::string notes = cli::LoaderNotes(loader); !notes.empty())
                std::printf("%s: %s\n", std::string(loader.target->loader).c_str(), notes.substr(2).c_str());
        };
    }
    BorderReport report;
    {
        ProgressLine line;
        if (request.gameArt)
            progress.batchStarting = [&line](std::size_t done, std::size_t games) { line.Show(done, games); };
        report = RunBorderRequest(request, progress);
    }
    if (request.gameArt) {
        for (const std::string& text : cli::LibraryLines(report, request))
            std::printf("%s\n", text.c_str());
    }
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
    } catch (const ERefused& refused) {
        return BuildFailed(cli::RefusalText(refused.refusal()));
    } catch (const std::exception& error) {
        return BuildFailed(TextWithReason(error));
    }
}
