/*
 * Examines a template through a reader callback, so that a file and a block of memory take the
 * same path. The chained test follows the entry branch to a short signature; the marker search
 * walks the words in pieces and serves both the first raster and the second frame. ExamineTemplate
 * runs these in order, the chained test first, and gathers the results for the build or throws
 * with the reason for refusal.
 */
#include "builder/TemplateScan.h"

#include "files/Exception.h"
#include "raster/BorderRaster.h"

#include <algorithm>
#include <array>

namespace tamarell {
namespace {

// The chained test looks this far past the entry branch's target.
constexpr std::size_t kChainSignatureDistance = 16;
constexpr std::uint8_t kChainSignature[] = {'F', 'O', 'M'};
// The marker search reads the template in pieces of this many bytes, a
// multiple of the word, so that a long template is never in memory whole.
constexpr std::size_t kScanBytes = std::size_t{64} << 10;

// Where the chain signature lies when the template is chained, or nothing
// when that is too near the end (o + 3 must lie inside the template).
std::optional<std::size_t> ChainSignatureOffset(std::uint32_t entryWord, std::size_t length)
{
    // The branch field is taken unsigned, as a forward distance in words.
    const std::size_t field = entryWord & kBranchFieldMask;
    const std::size_t signature = field * 4 + kBranchBase + kChainSignatureDistance;
    // A template that ends right after the three signature bytes also counts as not chained: with
    // the signature at 1000, a length of 1003 is refused and 1004 is accepted.
    if (signature + 3 >= length)
        return std::nullopt;
    return signature;
}

// The offset just past the first pair of words `first`, `second` at a
// word-aligned offset from `from` on, or nothing when there is none.
std::optional<std::size_t> FindMarker(std::size_t length, const TemplateReader& read, std::size_t from,
                                      std::uint32_t first, std::uint32_t second)
{
    // One to three odd bytes at the end make no whole word and are not searched.
    const std::size_t words = length / 4;
    Bytes piece;
    // Kept across pieces, so a marker is also found when its first word ends one piece and its
    // second word starts the next.
    std::uint32_t previous = 0;
    for (std::size_t word = from / 4; word < words; word += piece.size() / 4) {
        piece.resize(std::min(kScanBytes, 4 * (words - word)));
        read(4 * word, piece);
        for (std::size_t i = 0; i < piece.size() / 4; ++i) {
            const std::uint32_t current = GetLong(piece, 4 * i);
            // Both words must lie at or after `from`, which callers give word-aligned. With `from`
            // at 8, the word at 8 can only be the first of a pair and the match comes at 12 at the
            // earliest. It also keeps the starting zero in `previous` from passing for a word that
            // was read.
            if (4 * (word + i) > from && previous == first && current == second)
                return 4 * (word + i + 1);
            previous = current;
        }
    }
    return std::nullopt;
}

}  // namespace

TemplateReader MemoryReader(std::span<const std::uint8_t> bytes)
{
    // The lambda holds the span, not a copy of the bytes. It copies as many bytes as `into` holds,
    // so the caller must keep the offset plus that size within the span.
    return [bytes](std::size_t offset, std::span<std::uint8_t> into) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    };
}

bool IsChainedTemplate(std::span<const std::uint8_t> templateImage)
{
    // The size is tested first because the entry word is read from the image right after.
    if (templateImage.size() < kMinimumCartridgeBytes)
        return false;
    const auto signature = ChainSignatureOffset(GetLong(templateImage, kEntryWordOffset), templateImage.size());
    return signature && std::equal(std::begin(kChainSignature), std::end(kChainSignature),
                                   templateImage.begin() + static_cast<std::ptrdiff_t>(*signature));
}

std::optional<std::size_t> FindRasterOffset(std::size_t length, const TemplateReader& read)
{
    return FindMarker(length, read, 0, kImageMarkerFirst, kImageMarkerSecond);
}

std::size_t FindSecondFrameFlag(std::size_t length, const TemplateReader& read, std::size_t rasterOffset,
                                std::size_t base)
{
    // The search starts behind the whole first raster, so pixels that happen to spell the marker
    // are passed over.
    const std::optional<std::size_t> flag =
        FindMarker(length, read, rasterOffset + kRasterBytes, kSecondFrameMarkerFirst, kSecondFrameMarkerSecond);
    if (!flag)
        throw Exception("The template has no place for a second frame (no second marker after its picture)");
    // Behind the marker come the flag word and then the picture, and both must fit. The message
    // steps back 8 bytes, the marker's two words, to name where the marker starts.
    if (*flag + kSecondFrameFlagBytes + kRasterBytes > length)
        throw Exception("The second frame's marker at offset " + std::to_string(base + *flag - 8) +
                        " is not followed by room for the " + std::to_string(kRasterBytes) + "-byte picture");
    return *flag;
}

TemplateFacts ExamineTemplate(std::size_t length, const TemplateReader& read, const std::string& name,
                              bool secondFrame)
{
    if (length < kMinimumCartridgeBytes)
        throw Exception("The template " + name + " is too short to be a cartridge image (" + std::to_string(length) +
                        " bytes; at least " + std::to_string(kMinimumCartridgeBytes) + " are needed)");
    TemplateFacts facts;
    facts.length = length;
    facts.head.resize(kMinimumCartridgeBytes);
    read(0, facts.head);

    // Only the three signature bytes are read here, as the branch target may lie far beyond the
    // head.
    if (const auto signature = ChainSignatureOffset(GetLong(facts.head, kEntryWordOffset), length)) {
        std::array<std::uint8_t, std::size(kChainSignature)> found{};
        read(*signature, found);
        facts.chained = std::equal(found.begin(), found.end(), std::begin(kChainSignature));
    }
    // A chained template is copied out once as it stands, so it has to fit the window only once.
    // It returns before the marker search, leaving both offsets empty.
    if (facts.chained) {
        if (length > kCartridgeWindowBytes)
            throw Exception("The template " + name + " is too large (" + std::to_string(length) +
                            " bytes; the console reaches only the first " + std::to_string(kCartridgeWindowBytes) +
                            " bytes of a cartridge)");
        return facts;
    }
    if (length > kMaxTemplateBytes)
        throw Exception("The template " + name + " is too large to chain (" + std::to_string(length) +
                        " bytes; at most " + std::to_string(kMaxTemplateBytes) +
                        " fit twice in the console's " + std::to_string(kWindowMiB) +
                        " MiB cartridge address window)");

    // A template without an image marker is no error by itself: the offset stays empty and
    // PlanChain leaves the raster out. Only a second frame makes the marker a must.
    facts.rasterOffset = FindRasterOffset(length, read);
    if (facts.rasterOffset && *facts.rasterOffset + kRasterBytes > length)
        throw Exception("The image marker at offset " + std::to_string(*facts.rasterOffset - 8) + " of the template " +
                        name + " is not followed by room for the " + std::to_string(kRasterBytes) +
                        "-byte border picture");
    if (secondFrame) {
        if (!facts.rasterOffset)
            throw Exception("The template " + name + " has no image marker, so it has no place for a second frame");
        facts.secondFrameFlag = FindSecondFrameFlag(length, read, *facts.rasterOffset, 0);
    }
    return facts;
}

}  // namespace tamarell
