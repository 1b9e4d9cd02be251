/*
 * Turns a fitted top-screen picture into the raw frame buffer bytes that open_agb_firm reads, and
 * judges whether a given file would show properly as one. Encoder and checker share no state, only
 * the frame's fixed byte length. The checker returns the first reason that applies, so the order
 * of its tests decides the message.
 */
#include "targets/OpenAgbFirmBorder.h"

#include "files/Exception.h"
#include "pictures/PictureKinds.h"
#include "targets/LoaderRules.h"

namespace tamarell {
namespace {

std::string WithArticle(std::string_view noun)
{
    // The empty test must come first, since front() on an empty view is undefined; an empty noun
    // gets "a ".
    const bool vowel = !noun.empty() && std::string_view("AEIOUaeiou").find(noun.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(noun);
}

}  // namespace

Bytes EncodeOpenAgbFirmBorder(std::span<const TColor> screen)
{
    // The loops index `screen` unchecked up to 239 * 400 + 399 = 95,999, so the count must match
    // exactly.
    if (screen.size() != kTopScreen3ds.Pixels())
        throw Exception("The 3DS top screen's border holds " + Count(kTopScreen3ds.Pixels()) + " pixels, not " +
                        Count(screen.size()));
    Bytes file(kBgrFrameBytes);
    for (int y = 0; y < kTopScreen3ds.height; ++y) {
        for (int x = 0; x < kTopScreen3ds.width; ++x) {
            const TColor colour = screen[static_cast<std::size_t>(y) * kTopScreen3ds.width + x];
            const std::size_t at = BgrPixelOffset(x, y);
            // TColor keeps red in its low byte: 0x00332211 stores red 0x11, green 0x22 and blue
            // 0x33.
            file[at + kBgrRedByte] = static_cast<std::uint8_t>(colour);
            file[at + kBgrGreenByte] = static_cast<std::uint8_t>(colour >> 8);
            file[at + kBgrBlueByte] = static_cast<std::uint8_t>(colour >> 16);
        }
    }
    return file;
}

std::optional<std::string> CheckOpenAgbFirmBorder(std::span<const std::uint8_t> file, const PictureDecoders&)
{
    // Any 288,000 bytes are pixels to it: a picture's signature there may as
    // well be a dark corner of a border.
    if (file.size() == kBgrFrameBytes)
        return std::nullopt;
    // Tested before the length, so a short renamed picture is reported as a picture, not as a
    // truncated frame.
    if (const RecognisedKind recognised = RecognisePictureBytes(file); recognised.kind)
        return Broken("contents", WithArticle(recognised.name) + " picture, not the screen's raw pixels (shown as noise)");
    if (file.size() < kBgrFrameBytes)
        return Broken("file size", Count(file.size()) + " bytes, not " + Count(kBgrFrameBytes) +
                                       " (past its end the screen shows what its hidden buffer held)");
    // Only files longer than a frame get this far.
    return Broken("file size", Count(file.size()) + " bytes, not " + Count(kBgrFrameBytes) + " (only the first " +
                                   Count(kBgrFrameBytes) + " are shown)");
}

}  // namespace tamarell
