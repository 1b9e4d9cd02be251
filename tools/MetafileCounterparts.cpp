/*
 * Finds by trial decoding how much of a metafile the decoder takes, and builds the shortened file.
 * Records splits the bytes once, and Cut joins a prefix into a complete file for each trial.
 * AcceptedCounterpart has Largest bisect twice, over whole records and then over the points of the
 * first record refused, with MetafileAccepted as the judge. SlowMetafiles and ReadMetafile supply
 * the input from disk.
 */
#include "tools/MetafileCounterparts.h"

#include "files/ByteReader.h"
#include "files/Exception.h"
#include "pictures/MetafileDecoder.h"
#include "pictures/metafile/MetafileRecords.h"
#include "tools/ByteWriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tamarell::tools {
namespace {

// The readers below get this as their failure handler. It throws runtime_error, which
// MetafileAccepted does not catch, so a damaged input does not pass for a refusal.
[[noreturn]] void Unreadable() { throw std::runtime_error("A slow metafile is cut short"); }

std::uint32_t Get32(const Bytes& b, std::size_t at) { return ByteReader(b, Unreadable).U32(at); }
std::uint16_t Get16(const Bytes& b, std::size_t at) { return ByteReader(b, Unreadable).U16(at); }

// A metafile cut into its header and records (the end record left out).
class Records {
public:
    explicit Records(Bytes file) : file_(std::move(file))
    {
        constexpr std::size_t kEmfSignatureAt = 40, kPlaceableBytes = 22, kWmfHeaderBytes = 18;
        // An enhanced file opens with record type 1 and has its signature at byte 40; its header
        // is itself a record, with its length at byte 4. Anything else is read as a Windows
        // metafile: 18 header bytes, or 40 with the placeable header.
        enhanced_ = file_.size() > kEmfSignatureAt + 4 && Get32(file_, 0) == 1 && Get32(file_, kEmfSignatureAt) == 0x464D4520;
        std::size_t at = enhanced_ ? Get32(file_, 4)
                                   : (Get32(file_, 0) == 0x9AC6CDD7 ? kPlaceableBytes : 0) + kWmfHeaderBytes;
        headerBytes_ = at;
        while (at + 8 <= file_.size()) {
            // Sizes are in bytes in an enhanced file and in 16-bit words in the other, where a
            // stored 5 means 10 bytes. The end record is given size 0 so that the test below stops
            // on it.
            const std::size_t size = enhanced_ ? Get32(file_, at) == kEmrEof ? 0 : Get32(file_, at + 4)
                                               : Get16(file_, at + 4) == kMetaEof ? 0 : 2 * std::size_t{Get32(file_, at)};
            // A zero size would keep the walk in place, and one beyond the file would make Cut
            // copy past the end. The records before it are kept.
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
            // The count is capped by the room after it: a 60-byte record of 8-byte points holds
            // (60 - 28) / 8 = 4, even if it claims 1000.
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
        // Needs count <= Count(), and for points > 0 also count < Count() and points <=
        // Points(count); the ranges are not checked here.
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
                // The copied size and count still describe the full record. For 3 points of 8
                // bytes they become 28 + 24 = 52 bytes and 3.
                Set32(out, at + 4, static_cast<std::uint32_t>(kEmfCountAt + 4 + points * pointBytes));
                Set32(out, at + kEmfCountAt, static_cast<std::uint32_t>(points));
            } else {
                // The size and count are written afresh here, the size in words: 3 points give (6
                // + 2 + 12) / 2 = 10.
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
        // Rounded up, so that middle is above low and the range shrinks; rounded down, low 3 and
        // high 4 would test 3 forever. The starting low is not tested. From 0 to 10 with 6 as the
        // limit, the tests are 5, 8, 6, 7.
        const std::size_t middle = low + (high - low + 1) / 2;
        if (accepted(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

}  // namespace

bool MetafileAccepted(const Bytes& file)
{
    try {
        // Only the verdict matters, so the result is dropped. Exceptions other than
        // EInvalidGraphic pass through to the caller.
        DecodeMetafile(file);
        return true;
    } catch (const EInvalidGraphic&) {
        return false;
    }
}

MetafileCounterpart AcceptedCounterpart(const Bytes& slow)
{
    const Records records(slow);
    const std::size_t count =
        Largest(0, records.Count(), [&](std::size_t n) { return MetafileAccepted(records.Cut(n)); });
    MetafileCounterpart counterpart{records.Cut(count), std::to_string(count) + " of " + std::to_string(records.Count()) + " records"};
    if (count < records.Count() && records.Points(count) > 1) {
        // The whole record was refused in the first search, so this one ends a point short of it.
        const std::size_t points = Largest(0, records.Points(count) - 1,
                                           [&](std::size_t n) { return n == 0 || MetafileAccepted(records.Cut(count, n)); });
        if (points > 1) {
            counterpart.file = records.Cut(count, points);
            counterpart.label += " and " + std::to_string(points) + " of " + std::to_string(records.Points(count)) +
                                 " points of the next";
        }
    }
    return counterpart;
}

Bytes ReadMetafile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
        bytes.clear();
    return bytes;
}

std::vector<std::filesystem::path> SlowMetafiles(const std::filesystem::path& regressions)
{
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"emf", "wmf"}) {
        std::error_code error;
        // If the folder will not open, the iterator starts at its end, so the loop is skipped and
        // the check after it throws.
        for (const auto& entry : std::filesystem::directory_iterator(regressions / kind, error))
            if (entry.is_regular_file() && entry.path().filename().string().starts_with("slow-"))
                files.push_back(entry.path());
        if (error)
            throw std::runtime_error("Cannot list " + (regressions / kind).string() + ": " + error.message());
    }
    // Folder order is unspecified. Whole paths are compared, so the emf files come before the wmf
    // ones.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace tamarell::tools
