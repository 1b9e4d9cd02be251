// What the metafile painting budget stands for, measured again: for each slow
// metafile kept as a fuzz regression, how long the decoder takes to refuse
// it, and how long the most of it that the budget accepts takes to decode
// and to paint, beside clearing a picture of the same size. Run it on a new
// machine to check the budget's constants (docs/pictures.md, "Metafiles").
//
//   build/bin/tamarell-metafile-bench
//
// The accepted counterpart of a file is cut from the file itself: its first
// records, and of the first record the budget refuses, as many of its points
// as still pass. With the window built, the window's own painter is measured
// too (the budget models it); the core's rasterizer always is.
#include "platform/ByteReader.h"
#include "platform/Exception.h"
#include "platform/MetafileDecoder.h"
#include "platform/metafile/MetafileRecords.h"
#include "platform/metafile/Rasterizer.h"

#include <benchmark/benchmark.h>

#ifdef TAMARELL_BENCH_WINDOW
#include "ui/toolkit/GraphicImage.h"
#include <QGuiApplication>
#include <QImage>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tamarell {
namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Unreadable() { throw std::runtime_error("A slow metafile is cut short"); }

std::uint32_t Get32(const Bytes& b, std::size_t at) { return ByteReader(b, Unreadable).U32(at); }
std::uint16_t Get16(const Bytes& b, std::size_t at) { return ByteReader(b, Unreadable).U16(at); }
void Put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool Accepted(const Bytes& file)
{
    try {
        DecodeMetafile(file);
        return true;
    } catch (const EInvalidGraphic&) {
        return false;
    }
}

// A metafile cut into its header and records (the end record left out).
class Records {
public:
    explicit Records(Bytes file) : file_(std::move(file))
    {
        constexpr std::size_t kEmfSignatureAt = 40, kPlaceableBytes = 22, kWmfHeaderBytes = 18;
        enhanced_ = file_.size() > kEmfSignatureAt + 4 && Get32(file_, 0) == 1 && Get32(file_, kEmfSignatureAt) == 0x464D4520;
        std::size_t at = enhanced_ ? Get32(file_, 4)
                                   : (Get32(file_, 0) == 0x9AC6CDD7 ? kPlaceableBytes : 0) + kWmfHeaderBytes;
        headerBytes_ = at;
        while (at + 8 <= file_.size()) {
            const std::size_t size = enhanced_ ? Get32(file_, at) == kEmrEof ? 0 : Get32(file_, at + 4)
                                               : Get16(file_, at + 4) == kMetaEof ? 0 : 2 * std::size_t{Get32(file_, at)};
            if (size == 0 || size > file_.size() - at)
                break;
            records_.push_back({at, size});
            at += size;
        }
    }

    std::size_t Count() const { return records_.size(); }

    // How many points record `index` draws, or 0 for a record that is not a
    // polygon or polyline.
    std::size_t Points(std::size_t index) const
    {
        const Record& r = records_[index];
        if (enhanced_) {
            const std::uint32_t type = Get32(file_, r.at);
            const bool poly = (type >= kEmrPolyBezier && type <= kEmrPolylineTo) ||
                              (type >= kEmrPolyBezier16 && type <= kEmrPolylineTo16);
            const std::size_t pointBytes = type >= kEmrPolyBezier16 ? 4 : 8;
            return poly && r.size >= kEmfCountAt + 4
                       ? std::min<std::size_t>(Get32(file_, r.at + kEmfCountAt), (r.size - kEmfCountAt - 4) / pointBytes)
                       : 0;
        }
        // No more points than the record holds, whatever its count says.
        const std::uint16_t function = Get16(file_, r.at + 4);
        return (function == kMetaPolygon || function == kMetaPolyline) && r.size >= kWmfCountAt + 2
                   ? std::min<std::size_t>(Get16(file_, r.at + kWmfCountAt), (r.size - kWmfCountAt - 2) / 4)
                   : 0;
    }

    // The header, the first `count` records, then `points` points of the
    // next one if it draws points, and the end record.
    Bytes Cut(std::size_t count, std::size_t points = 0) const
    {
        Bytes out(file_.begin(), file_.begin() + static_cast<std::ptrdiff_t>(headerBytes_));
        for (std::size_t i = 0; i < count; ++i)
            out.insert(out.end(), file_.begin() + static_cast<std::ptrdiff_t>(records_[i].at),
                       file_.begin() + static_cast<std::ptrdiff_t>(records_[i].at + records_[i].size));
        if (points > 0) {
            const Record& r = records_[count];
            if (enhanced_) {
                const std::uint32_t type = Get32(file_, r.at);
                const std::size_t pointBytes = type >= kEmrPolyBezier16 ? 4 : 8;
                const std::size_t at = out.size();
                out.insert(out.end(), file_.begin() + static_cast<std::ptrdiff_t>(r.at),
                           file_.begin() + static_cast<std::ptrdiff_t>(r.at + kEmfCountAt + 4 + points * pointBytes));
                Set32(out, at + 4, static_cast<std::uint32_t>(kEmfCountAt + 4 + points * pointBytes));
                Set32(out, at + kEmfCountAt, static_cast<std::uint32_t>(points));
            } else {
                Put32(out, static_cast<std::uint32_t>((kWmfCountAt + 2 + 4 * points) / 2));
                Put16(out, Get16(file_, r.at + 4));
                Put16(out, static_cast<std::uint16_t>(points));
                out.insert(out.end(), file_.begin() + static_cast<std::ptrdiff_t>(r.at + kWmfCountAt + 2),
                           file_.begin() + static_cast<std::ptrdiff_t>(r.at + kWmfCountAt + 2 + 4 * points));
            }
        }
        if (enhanced_) {
            for (std::uint32_t word : {std::uint32_t{kEmrEof}, 20u, 0u, 16u, 20u})
                Put32(out, word);
        } else {
            Put32(out, 3);
            Put16(out, kMetaEof);
        }
        return out;
    }

private:
    static constexpr std::size_t kEmfCountAt = 24;  // after the type, size and bounds
    static constexpr std::size_t kWmfCountAt = 6;   // after the size and function
    struct Record {
        std::size_t at, size;
    };
    Bytes file_;
    bool enhanced_ = false;
    std::size_t headerBytes_ = 0;
    std::vector<Record> records_;
};

// The largest n in [low, high] for which `accepted(n)` holds, given that it
// holds for `low` and, past some n, for nothing larger.
template <typename Accept>
std::size_t Largest(std::size_t low, std::size_t high, Accept accepted)
{
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (accepted(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

struct Counterpart {
    Bytes file;
    std::string label;
};

Counterpart AcceptedCounterpart(const Bytes& slow)
{
    const Records records(slow);
    const std::size_t count =
        Largest(0, records.Count(), [&](std::size_t n) { return Accepted(records.Cut(n)); });
    Counterpart counterpart{records.Cut(count), std::to_string(count) + " of " + std::to_string(records.Count()) + " records"};
    if (count < records.Count() && records.Points(count) > 1) {
        const std::size_t points = Largest(0, records.Points(count) - 1,
                                           [&](std::size_t n) { return n == 0 || Accepted(records.Cut(count, n)); });
        if (points > 1) {
            counterpart.file = records.Cut(count, points);
            counterpart.label += " and " + std::to_string(points) + " of " + std::to_string(records.Points(count)) +
                                 " points of the next";
        }
    }
    return counterpart;
}

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
        bytes.clear();
    return bytes;
}

void RegisterFile(const std::filesystem::path& path)
{
    const Bytes slow = ReadFile(path);
    const std::string name = path.parent_path().filename().string() + "/" + path.filename().string();
    if (slow.empty() || Accepted(slow)) {
        // Only files the budget refuses belong here.
        benchmark::RegisterBenchmark(("Refuse/" + name).c_str(), [](benchmark::State& state) {
            state.SkipWithError("not refused by the decoder");
        });
        return;
    }
    benchmark::RegisterBenchmark(("Refuse/" + name).c_str(), [slow](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(Accepted(slow));
    })->Unit(benchmark::kMicrosecond);

    const Counterpart counterpart = AcceptedCounterpart(slow);
    const auto metafile = std::shared_ptr<TMetafile>(DecodeMetafile(counterpart.file));
    const std::string label = counterpart.label;
    benchmark::RegisterBenchmark(("DecodeAccepted/" + name).c_str(), [counterpart](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(DecodeMetafile(counterpart.file));
        state.SetLabel(counterpart.label);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("PaintAcceptedCore/" + name).c_str(), [metafile, label](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(RenderMetafile(*metafile, metafile->Width(), metafile->Height()));
        state.SetLabel(label + ", " + std::to_string(metafile->Width()) + " x " + std::to_string(metafile->Height()));
    })->Unit(benchmark::kMillisecond);
#ifdef TAMARELL_BENCH_WINDOW
    benchmark::RegisterBenchmark(("PaintAcceptedWindow/" + name).c_str(), [metafile, label](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(GraphicImage(metafile.get()));
        state.SetLabel(label);
    })->Unit(benchmark::kMillisecond);
#endif
}

// The baselines: a picture of this size cleared, by each painter.
void BM_ClearCore(benchmark::State& state)
{
    const TMetafile empty(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)), true, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderMetafile(empty, empty.Width(), empty.Height()));
}
BENCHMARK(BM_ClearCore)->Arg(8192)->Unit(benchmark::kMillisecond);

#ifdef TAMARELL_BENCH_WINDOW
void BM_ClearWindow(benchmark::State& state)
{
    const TMetafile empty(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)), true, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(GraphicImage(&empty));
}
BENCHMARK(BM_ClearWindow)->Arg(8192)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace tamarell

int main(int argc, char** argv)
{
#ifdef TAMARELL_BENCH_WINDOW
    // The painter needs the application's fonts and image formats, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
#endif
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"emf", "wmf"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TAMARELL_REGRESSIONS) / kind, error))
            if (entry.is_regular_file() && entry.path().filename().string().starts_with("slow-"))
                files.push_back(entry.path());
        if (error) {
            std::fprintf(stderr, "Cannot list %s/%s: %s\n", TAMARELL_REGRESSIONS, kind, error.message().c_str());
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        tamarell::RegisterFile(file);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
