#include "targets/TwilightBorder.h"

#include "pictures/Colour15.h"
#include "files/Exception.h"
#include "pictures/PngDecoder.h"
#include "targets/LoaderRules.h"

#include <algorithm>

namespace tamarell {
namespace {

constexpr int kChannels = 3;

// The menu raises the channels of the first frame (VRAM A) where x + y is
// odd: its `alternatePixel` starts false, flips at every pixel and once more
// at the end of each row.
bool FirstFrameRaised(std::size_t at)
{
    return (at % kRasterWidth + at / kRasterWidth) % 2 == 1;
}

// What the menu does to a channel it raises: 4 added to values 4 to 251.
unsigned Raised(unsigned c) { return c >= 4 && c < 0xFC ? c + 4 : c; }

}  // namespace

TwoFrames TwilightShownFrames(const RgbPicture& picture)
{
    if (picture.width != kRasterWidth || picture.height != kRasterHeight)
        throw Exception("TWiLight Menu++ shows a 256 x 192 picture");
    TwoFrames frames;
    for (std::size_t at = 0; at < frames.first.size(); ++at) {
        unsigned plain[kChannels], raised[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            const unsigned value = picture.rgb[at * kChannels + static_cast<std::size_t>(c)];
            plain[c] = TruncatedLevel(value);
            raised[c] = TruncatedLevel(Raised(value));
        }
        const Colour15 unchanged{plain[0], plain[1], plain[2]};
        const Colour15 up{raised[0], raised[1], raised[2]};
        const bool firstRaised = FirstFrameRaised(at);
        frames.first[at] = (firstRaised ? up : unchanged).OpaqueWord();
        frames.second[at] = (firstRaised ? unchanged : up).OpaqueWord();
    }
    return frames;
}

TwoFrames TwilightFramesOfRungs(std::span<const std::uint8_t> rungs)
{
    TwoFrames frames;
    if (rungs.size() != frames.first.size() * kChannels)
        throw Exception("The half-step border has the wrong size");
    for (std::size_t at = 0; at < frames.first.size(); ++at) {
        unsigned below[kChannels], above[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            const unsigned k = rungs[at * kChannels + static_cast<std::size_t>(c)];
            below[c] = k / 2;
            above[c] = (k + 1) / 2;
        }
        const Colour15 low{below[0], below[1], below[2]};
        const Colour15 high{above[0], above[1], above[2]};
        const bool firstRaised = FirstFrameRaised(at);
        frames.first[at] = (firstRaised ? high : low).OpaqueWord();
        frames.second[at] = (firstRaised ? low : high).OpaqueWord();
    }
    return frames;
}

RgbPicture TwilightStoredPicture(std::span<const BorderRaster> shown)
{
    if (shown.empty() || shown.size() > 2)
        throw Exception("TWiLight Menu++ shows one or two frames");
    const BorderRaster& first = shown.front();
    const BorderRaster& second = shown.back();
    RgbPicture picture;
    picture.width = kRasterWidth;
    picture.height = kRasterHeight;
    picture.rgb.reserve(first.size() * kChannels);
    for (std::size_t at = 0; at < first.size(); ++at) {
        for (int c = 0; c < kChannels; ++c) {
            const unsigned a = LevelOf(first[at], c), b = LevelOf(second[at], c);
            // 8k + 4 is seen as k in one frame and k + 1 in the other.
            const unsigned low = std::min(a, b);
            picture.rgb.push_back(static_cast<std::uint8_t>(StoredLevel(low) + (a != b ? 4 : 0)));
        }
    }
    return picture;
}

Bytes EncodeTwilightBorder(std::span<const BorderRaster> shown)
{
    Bytes file = EncodePng(TwilightStoredPicture(shown));
    // An RGB picture of this size compresses far below the limit; a file
    // the menu would cut is never written.
    if (file.size() > kTwilightMaxFileBytes)
        throw Exception("The TWiLight Menu++ border came out larger than the menu reads");
    return file;
}

Verdict CheckTwilightBorder(std::span<const std::uint8_t> file, const PictureDecoders& decoders)
{
    const std::optional<PngHeaderSize> size = ReadPngHeaderSize(file);
    if (!size)
        return Broken("signature", "not a PNG picture");
    if (size->width != kRasterWidth || size->height != kRasterHeight)
        return Broken("size", std::to_string(size->width) + " x " + std::to_string(size->height) + ", not 256 x 192");
    if (file.size() > kTwilightMaxFileBytes)
        return Broken("file size", Count(file.size()) + " bytes, more than the " + Count(kTwilightMaxFileBytes) +
                                       " the menu reads (the rest is cut)");
    try {
        decoders.png(file);
    } catch (const std::exception&) {
        return Broken("contents", "the PNG picture does not decode");
    }
    return std::nullopt;
}

}  // namespace tamarell
