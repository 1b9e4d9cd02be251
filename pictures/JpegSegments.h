// The segments of a JPEG file before its first scan, where its metadata
// lives: EXIF, colour profiles, the frame header.
#pragma once

#include "files/ByteReader.h"

#include <cstdint>
#include <span>

namespace tamarell {

// How a walk over a file's segments ended.
enum class JpegWalk {
    Stopped,  // the visitor asked to stop
    Ended,    // at the first scan or the end of the image
    Broken,   // not a JPEG file, or its segments break off before either
};

namespace detail {
struct BrokenJpegSegments {};
[[noreturn]] inline void FailJpegSegments() { throw BrokenJpegSegments{}; }
}  // namespace detail

// Gives each segment that has a length, from the start of the image to the
// first scan, to `visit(marker, payload)`, which returns true to stop. Fill
// bytes and the markers without a length are stepped over.
template <typename Visit>
JpegWalk WalkJpegSegments(std::span<const std::uint8_t> file, Visit visit)
{
    constexpr std::uint8_t kStartOfScan = 0xDA, kEndOfImage = 0xD9, kFill = 0xFF;
    if (!StartsWith(file, "\xFF\xD8"))
        return JpegWalk::Broken;
    try {
        const ByteReader r(file, detail::FailJpegSegments);
        std::size_t at = 2;
        while (true) {
            if (r.U8(at) != 0xFF)
                return JpegWalk::Broken;
            const std::uint8_t marker = r.U8(at + 1);
            if (marker == kFill) {
                ++at;
                continue;
            }
            if (marker == kStartOfScan || marker == kEndOfImage)
                return JpegWalk::Ended;
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // TEM and RSTn: no length
                at += 2;
                continue;
            }
            const std::size_t length = r.BigU16(at + 2);
            if (length < 2)
                return JpegWalk::Broken;
            if (visit(marker, r.Bytes(at + 4, length - 2)))
                return JpegWalk::Stopped;
            at += 2 + length;
        }
    } catch (const detail::BrokenJpegSegments&) {
        return JpegWalk::Broken;
    }
}

}  // namespace tamarell
