#include "builder/BorderCartridge.h"

#include "platform/DataFiles.h"
#include "platform/Exception.h"
#include "platform/FileRoutines.h"
#include "platform/Picture.h"

#include <optional>
#include <string>

namespace tamarell {
namespace {

constexpr std::uint32_t kBranchAlways = 0xEA000000;
constexpr std::uint32_t kBranchFieldMask = 0x00FFFFFF;
// The chained test looks this far past the entry branch's target.
constexpr std::size_t kChainSignatureDistance = 16;
constexpr std::uint8_t kChainSignature[] = {'F', 'O', 'M'};

// 1 to 4: a length that is already a multiple of 4 still gets 4 bytes.
std::size_t FillLength(std::size_t length) { return 4 - length % 4; }

// The byte offset of the raster in `payload`: just past the first image
// marker at a word-aligned offset, or nothing when there is none.
std::optional<std::size_t> FindRasterOffset(std::span<const std::uint8_t> payload)
{
    const std::size_t words = payload.size() / 4;
    for (std::size_t i = 0; i + 1 < words; ++i) {
        if (GetLong(payload, 4 * i) == kImageMarkerFirst && GetLong(payload, 4 * (i + 1)) == kImageMarkerSecond)
            return 4 * (i + 2);
    }
    return std::nullopt;
}

// The template and the loader are not the user's own choice of file, so
// their errors say why they could not be read.
Bytes ReadDataFile(const std::filesystem::path& name, std::size_t maxBytes)
{
    try {
        return ReadWholeFile(name, maxBytes);
    } catch (const EFileError& error) {
        throw EFileError(error.MessageWithReason());
    }
}

}  // namespace

CartridgeFiles FindCartridgeFiles()
{
    CartridgeFiles files;
    files.Template = FindDataFile(kTemplateFileName);
    files.Loader = FindDataFile(kLoaderFileName);
    return files;
}

bool IsChainedTemplate(std::span<const std::uint8_t> templateImage)
{
    // The branch field is taken unsigned, as a forward distance in words.
    const std::size_t field = GetLong(templateImage, kEntryWordOffset) & kBranchFieldMask;
    const std::size_t signature = field * 4 + kBranchBase + kChainSignatureDistance;
    if (signature + 3 >= templateImage.size())
        return false;
    return std::equal(std::begin(kChainSignature), std::end(kChainSignature),
                      templateImage.begin() + static_cast<std::ptrdiff_t>(signature));
}

CartridgeImage AssembleBorderCartridge(std::span<const std::uint8_t> templateImage,
                                       std::span<const std::uint8_t> loaderBlob, const BorderRaster& raster,
                                       std::string_view templateName)
{
    const std::string name(templateName);
    if (templateImage.size() < kMinimumCartridgeBytes)
        throw Exception("The template " + name + " is too short to be a cartridge image (" +
                        std::to_string(templateImage.size()) + " bytes; at least " +
                        std::to_string(kMinimumCartridgeBytes) + " are needed)");
    if (IsChainedTemplate(templateImage))
        return CartridgeImage(templateImage.begin(), templateImage.end());
    if (templateImage.size() > kMaxTemplateBytes)
        throw Exception("The template " + name + " is too large to chain (" + std::to_string(templateImage.size()) +
                        " bytes; at most " + std::to_string(kMaxTemplateBytes) +
                        " fit in the cartridge address window)");

    const std::optional<std::size_t> rasterOffset = FindRasterOffset(templateImage);
    if (rasterOffset && *rasterOffset + kRasterBytes > templateImage.size())
        throw Exception("The image marker at offset " + std::to_string(*rasterOffset - 8) + " of the template " +
                        name + " is not followed by room for the " + std::to_string(kRasterBytes) +
                        "-byte border picture");

    // Head, fill, payload copy, fill: the payload copy is the template again.
    const std::size_t length = templateImage.size();
    const std::size_t fill = FillLength(length);
    const std::size_t chainOffset = length + fill;
    CartridgeImage output;
    output.reserve(2 * chainOffset);
    output.insert(output.end(), templateImage.begin(), templateImage.end());
    output.insert(output.end(), templateImage.begin(), templateImage.begin() + fill);
    output.insert(output.end(), templateImage.begin(), templateImage.end());
    output.insert(output.end(), templateImage.begin(), templateImage.begin() + fill);

    if (rasterOffset) {
        std::uint8_t* target = output.data() + chainOffset + *rasterOffset;
        for (std::uint16_t word : raster) {
            *target++ = static_cast<std::uint8_t>(word);
            *target++ = static_cast<std::uint8_t>(word >> 8);
        }
    }

    // The patches, in this order: a long loader overwrites the pointer, and
    // the saved entry word overwrites the loader's bytes 4 to 7.
    const std::uint32_t savedEntryWord = GetLong(templateImage, kEntryWordOffset);
    const auto chainAddress = static_cast<std::uint32_t>(chainOffset);
    PutLong(output, kEntryWordOffset, kBranchAlways | (chainAddress - kBranchBase) / 4);
    PutLong(output, chainOffset + kRelocationPointerOffset, chainAddress + kCartridgeBusBase + kRelocatedOffset);
    PutBytes(output, chainOffset + kLoaderOffset, loaderBlob);
    PutLong(output, chainOffset + kSavedEntryOffset, savedEntryWord);
    PutLong(output, kGameCodeOffset, kGameCodePass);
    FixComplementCheck(output);
    return output;
}

void BuildBorderCartridge(const TImage& preview, const CartridgeFiles& files)
{
    const Bytes templateImage = ReadDataFile(files.Template, kMaxTemplateFileBytes);
    const Bytes loaderBlob = ReadDataFile(files.Loader, kMaxLoaderBytes);
    const BorderRaster raster = CaptureBorderRaster(preview);
    const CartridgeImage output =
        AssembleBorderCartridge(templateImage, loaderBlob, raster, DisplayName(files.Template));
    WriteFileReplacing(files.Output, output);
}

void PutSecondFrame(CartridgeImage& output, const BorderRaster& second)
{
    if (!IsChainedTemplate(output))
        throw Exception("A second frame goes only into a built cartridge, and this image is not one");
    const std::size_t chainOffset = kBranchBase + 4 * (GetLong(output, kEntryWordOffset) & kBranchFieldMask);
    const std::span<const std::uint8_t> payload = std::span<const std::uint8_t>(output).subspan(chainOffset);
    const std::optional<std::size_t> rasterOffset = FindRasterOffset(payload);
    if (!rasterOffset)
        throw Exception("The built cartridge has no image marker in its second copy");
    // The first raster may hold any bytes: look only past it.
    constexpr std::size_t kMarkerBytes = 8;
    constexpr std::size_t kFlagBytes = 4;
    for (std::size_t marker = *rasterOffset + kRasterBytes; marker + kMarkerBytes <= payload.size(); marker += 4) {
        if (GetLong(payload, marker) != kSecondFrameMarkerFirst ||
            GetLong(payload, marker + 4) != kSecondFrameMarkerSecond)
            continue;
        const std::size_t flag = marker + kMarkerBytes;
        if (flag + kFlagBytes + kRasterBytes > payload.size())
            throw Exception("The second frame's marker at offset " + std::to_string(chainOffset + marker) +
                            " is not followed by room for the " + std::to_string(kRasterBytes) +
                            "-byte picture");
        PutLong(output, chainOffset + flag, kSecondFramePresent);
        std::uint8_t* target = output.data() + chainOffset + flag + kFlagBytes;
        for (std::uint16_t word : second) {
            *target++ = static_cast<std::uint8_t>(word);
            *target++ = static_cast<std::uint8_t>(word >> 8);
        }
        return;
    }
    throw Exception("The template has no place for a second frame (no second marker after its picture)");
}

}  // namespace tamarell
