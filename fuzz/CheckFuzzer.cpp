// Judges the input as --check judges a file: every loader's rules run on its
// bytes. The first byte picks the file's name from names that point to
// each loader (by extension, folder and name), so that every judge and the
// suggestions are reached. Besides crashing, the verdict must keep its
// form: the file's line first, then one line for each loader (or the one
// line of a cartridge image), each ending in a newline, and "fits" only
// when a line says that a loader the name points to shows it.
#include "files/Exception.h"
#include "targets/LoaderTargets.h"
#include "tools/CheckFuzzNames.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tamarell;
    if (size < 1)
        return 0;
    const auto& names = tools::kCheckFuzzNames;
    const std::string name = names[data[0] % names.size()];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    BorderFileVerdict verdict;
    try {
        verdict = JudgeBorderFile(name, bytes);
    } catch (const Exception&) {
        return 0;
    }
    const std::string& report = verdict.report;
    if (report.rfind(name + ":", 0) != 0 || report.empty() || report.back() != '\n')
        __builtin_trap();
    std::size_t lines = 0;
    bool expectedShows = false;
    for (std::size_t from = 0; from < report.size();) {
        const std::size_t end = report.find('\n', from);
        const std::string line = report.substr(from, end - from);
        expectedShows = expectedShows || (line.rfind("  * ", 0) == 0 && line.ends_with(" shows it"));
        ++lines;
        from = end + 1;
    }
    const bool cartridge = lines == 1;
    if (!cartridge && lines != LoaderTargets().size() + 2)
        __builtin_trap();
    if (verdict.fits != expectedShows || (cartridge && verdict.fits))
        __builtin_trap();
    return 0;
}
