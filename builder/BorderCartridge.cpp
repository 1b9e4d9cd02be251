#include "builder/BorderCartridge.h"

#include "platform/DataFiles.h"
#include "platform/Exception.h"
#include "platform/FileRoutines.h"
#include "platform/Picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace tamarell {
namespace {

constexpr std::uint32_t kBranchAlways = 0xEA000000;
constexpr std::uint32_t kBranchFieldMask = 0x00FFFFFF;
// The chained test looks this far past the entry branch's target.
constexpr std::size_t kChainSignatureDistance = 16;
constexpr std::uint8_t kChainSignature[] = {'F', 'O', 'M'};
// The marker search reads the template in pieces of this many bytes, a
// multiple of the word, so that a long template is never in memory whole.
constexpr std::size_t kScanBytes = std::size_t{64} << 10;
constexpr std::size_t kWindowMiB = kCartridgeWindowBytes >> 20;

// 1 to 4: a length that is already a multiple of 4 still gets 4 bytes.
std::size_t FillLength(std::size_t length) { return 4 - length % 4; }

// Where the chain signature lies when the template is chained, or nothing
// when that is too near the end (o + 3 must lie inside the template).
std::optional<std::size_t> ChainSignatureOffset(std::uint32_t entryWord, std::size_t length)
{
    // The branch field is taken unsigned, as a forward distance in words.
    const std::size_t field = entryWord & kBranchFieldMask;
    const std::size_t signature = field * 4 + kBranchBase + kChainSignatureDistance;
    if (signature + 3 >= length)
        return std::nullopt;
    return signature;
}

// Fills `into` with the template's bytes from `offset` on, from memory or
// from its file: the template is examined the same way from either.
using TemplateReader = std::function<void(std::size_t offset, std::span<std::uint8_t> into)>;

// Reads a template held in memory; `bytes` must outlive the reader.
TemplateReader MemoryReader(std::span<const std::uint8_t> bytes)
{
    return [bytes](std::size_t offset, std::span<std::uint8_t> into) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    };
}

// What a build needs to know of its template, found by reading it once.
struct TemplateFacts {
    std::size_t length = 0;
    Bytes head;  // the first kMinimumCartridgeBytes: the header and the entry word
    bool chained = false;
    std::optional<std::size_t> rasterOffset;  // just past the first aligned image marker
    std::optional<std::size_t> secondFrameFlag;  // found only for a build with a second frame
};

// The offset just past the first pair of words `first`, `second` at a
// word-aligned offset from `from` on, or nothing when there is none.
std::optional<std::size_t> FindMarker(std::size_t length, const TemplateReader& read, std::size_t from,
                                      std::uint32_t first, std::uint32_t second)
{
    const std::size_t words = length / 4;
    Bytes piece;
    std::uint32_t previous = 0;
    for (std::size_t word = from / 4; word < words; word += piece.size() / 4) {
        piece.resize(std::min(kScanBytes, 4 * (words - word)));
        read(4 * word, piece);
        for (std::size_t i = 0; i < piece.size() / 4; ++i) {
            const std::uint32_t current = GetLong(piece, 4 * i);
            if (4 * (word + i) > from && previous == first && current == second)
                return 4 * (word + i + 1);
            previous = current;
        }
    }
    return std::nullopt;
}

// The offset just past the first image marker at a word-aligned offset.
std::optional<std::size_t> FindRasterOffset(std::size_t length, const TemplateReader& read)
{
    return FindMarker(length, read, 0, kImageMarkerFirst, kImageMarkerSecond);
}

// The offset of the second frame's flag word, behind the first second-frame
// marker past the first raster (whose pixels may spell anything). `base` is
// added to the offsets the messages give.
std::size_t FindSecondFrameFlag(std::size_t length, const TemplateReader& read, std::size_t rasterOffset,
                                std::size_t base)
{
    const std::optional<std::size_t> flag =
        FindMarker(length, read, rasterOffset + kRasterBytes, kSecondFrameMarkerFirst, kSecondFrameMarkerSecond);
    if (!flag)
        throw Exception("The template has no place for a second frame (no second marker after its picture)");
    if (*flag + kSecondFrameFlagBytes + kRasterBytes > length)
        throw Exception("The second frame's marker at offset " + std::to_string(base + *flag - 8) +
                        " is not followed by room for the " + std::to_string(kRasterBytes) + "-byte picture");
    return *flag;
}

// A raster as the console reads it: its words, least significant byte first.
Bytes RasterBytes(const BorderRaster& raster)
{
    Bytes bytes(kRasterBytes);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(raster[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(raster[i] >> 8);
    }
    return bytes;
}

// Reads what the build needs of the template and refuses one it cannot
// build from: too short, an output that would not fit the cartridge window,
// a marker without room for the raster behind it, and, for a build with a
// second frame, a template without a place for it.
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

    if (const auto signature = ChainSignatureOffset(GetLong(facts.head, kEntryWordOffset), length)) {
        std::array<std::uint8_t, std::size(kChainSignature)> found{};
        read(*signature, found);
        facts.chained = std::equal(found.begin(), found.end(), std::begin(kChainSignature));
    }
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

// One write over the two plain copies of the template.
struct CartridgePatch {
    std::size_t offset;
    Bytes bytes;
};

CartridgePatch WordPatch(std::size_t offset, std::uint32_t value)
{
    CartridgePatch patch{offset, {}};
    PutLong(patch.bytes, 0, value);
    return patch;
}

// The output of a template that is not chained: the template and `fill` of
// its first bytes, twice, then `patches` written over them in order, then
// the header's complement byte recomputed from the result.
struct ChainPlan {
    std::size_t fill = 0;
    std::size_t chainOffset = 0;
    std::vector<CartridgePatch> patches;
};

ChainPlan PlanChain(const TemplateFacts& facts, std::span<const std::uint8_t> loaderBlob, const BorderRaster& raster,
                    const BorderRaster* secondFrame, const std::string& templateName, const std::string& loaderName)
{
    ChainPlan plan;
    plan.fill = FillLength(facts.length);
    plan.chainOffset = facts.length + plan.fill;
    const std::size_t loaderEnd = plan.chainOffset + kLoaderOffset + loaderBlob.size();
    if (loaderEnd > kCartridgeWindowBytes)
        throw Exception("The loader " + loaderName + " is too large for the template " + templateName +
                        " (the output would end at byte " + std::to_string(loaderEnd) + ", past the console's " +
                        std::to_string(kWindowMiB) + " MiB cartridge address window)");

    // The raster goes into the copy first; then the patches, in this order:
    // a long loader overwrites the pointer, and the saved entry word
    // overwrites the loader's bytes 4 to 7.
    const std::size_t chain = plan.chainOffset;
    if (facts.rasterOffset)
        plan.patches.push_back({chain + *facts.rasterOffset, RasterBytes(raster)});
    if (secondFrame && facts.secondFrameFlag) {
        plan.patches.push_back(WordPatch(chain + *facts.secondFrameFlag, kSecondFramePresent));
        plan.patches.push_back({chain + *facts.secondFrameFlag + kSecondFrameFlagBytes, RasterBytes(*secondFrame)});
    }
    const auto chainAddress = static_cast<std::uint32_t>(chain);
    plan.patches.push_back(WordPatch(kEntryWordOffset, kBranchAlways | (chainAddress - kBranchBase) / 4));
    plan.patches.push_back(
        WordPatch(chain + kRelocationPointerOffset, chainAddress + kCartridgeBusBase + kRelocatedOffset));
    plan.patches.push_back({chain + kLoaderOffset, Bytes(loaderBlob.begin(), loaderBlob.end())});
    plan.patches.push_back(WordPatch(chain + kSavedEntryOffset, GetLong(facts.head, kEntryWordOffset)));
    plan.patches.push_back(WordPatch(kGameCodeOffset, kGameCodePass));
    return plan;
}

// Opens or reads a data file through `open`. The template and the loader
// are not the user's own choice of file, so their errors say why they could
// not be read, and where they were looked for when the lookup found them
// nowhere (it then leaves the plain `defaultName`, which is not there).
template <typename Open>
auto WithDataFileErrors(const std::filesystem::path& name, std::string_view defaultName,
                        const std::vector<std::filesystem::path>& folders, Open open) -> decltype(open())
{
    try {
        return open();
    } catch (const EFileError& error) {
        std::error_code ignored;
        if (name != defaultName || folders.empty() || std::filesystem::exists(name, ignored))
            throw EFileError(error.MessageWithReason());
        throw EFileError(error.Message() + " (" + (error.Reason().empty() ? "" : error.Reason() + "; ") +
                         DataFileSearchText(folders) + ")");
    }
}

}  // namespace

CartridgeFiles FindCartridgeFiles()
{
    CartridgeFiles files;
    files.DataFolders = DataFolders();
    files.Template = FindDataFile(kTemplateFileName, files.DataFolders);
    files.Loader = FindDataFile(kLoaderFileName, files.DataFolders);
    return files;
}

bool IsChainedTemplate(std::span<const std::uint8_t> templateImage)
{
    if (templateImage.size() < kMinimumCartridgeBytes)
        return false;
    const auto signature = ChainSignatureOffset(GetLong(templateImage, kEntryWordOffset), templateImage.size());
    return signature && std::equal(std::begin(kChainSignature), std::end(kChainSignature),
                                   templateImage.begin() + static_cast<std::ptrdiff_t>(*signature));
}

CartridgeImage AssembleBorderCartridge(std::span<const std::uint8_t> templateImage,
                                       std::span<const std::uint8_t> loaderBlob, const BorderRaster& raster,
                                       std::string_view templateName, std::string_view loaderName,
                                       const BorderRaster* secondFrame)
{
    const TemplateReader fromMemory = MemoryReader(templateImage);
    const TemplateFacts facts =
        ExamineTemplate(templateImage.size(), fromMemory, std::string(templateName), secondFrame != nullptr);
    if (facts.chained)
        return CartridgeImage(templateImage.begin(), templateImage.end());
    const ChainPlan plan =
        PlanChain(facts, loaderBlob, raster, secondFrame, std::string(templateName), std::string(loaderName));

    CartridgeImage output;
    output.reserve(2 * plan.chainOffset);
    for (int copy = 0; copy < 2; ++copy) {
        output.insert(output.end(), templateImage.begin(), templateImage.end());
        output.insert(output.end(), templateImage.begin(), templateImage.begin() + plan.fill);
    }
    for (const CartridgePatch& patch : plan.patches)
        PutBytes(output, patch.offset, patch.bytes);
    FixComplementCheck(output);
    return output;
}

namespace {

// The build, with the raster made once the data files are known to open (so
// that their errors come first) by `makeRaster`; `picture` names the file it
// came from, which the output must never replace.
template <typename MakeRaster>
void BuildFromRaster(const CartridgeFiles& files, const std::filesystem::path& picture, MakeRaster makeRaster,
                     const BorderRaster* secondFrame = nullptr)
{
    const std::string templateName = DisplayName(files.Template);
    const TInputFile templateFile = WithDataFileErrors(files.Template, kTemplateFileName, files.DataFolders,
                                                       [&] { return TInputFile(files.Template); });
    const Bytes loaderBlob = WithDataFileErrors(files.Loader, kLoaderFileName, files.DataFolders,
                                                [&] { return ReadWholeFile(files.Loader, kMaxLoaderBytes); });
    const BorderRaster raster = makeRaster();

    const TemplateReader fromFile = [&](std::size_t offset, std::span<std::uint8_t> into) {
        WithDataFileErrors(files.Template, kTemplateFileName, files.DataFolders,
                           [&] { templateFile.ReadAt(offset, into); });
    };
    const TemplateFacts facts =
        ExamineTemplate(static_cast<std::size_t>(templateFile.Size()), fromFile, templateName, secondFrame != nullptr);
    const ChainPlan plan =
        facts.chained ? ChainPlan{}
                      : PlanChain(facts, loaderBlob, raster, secondFrame, templateName, DisplayName(files.Loader));

    // Every input is good: only now is anything created.
    const ProtectedInput inputs[] = {
        {"the picture", picture},
        {"the template", files.Template},
        {"the loader", files.Loader},
    };
    TOutputFile output(files.Output, inputs);
    if (facts.chained) {
        output.AppendCopy(templateFile, facts.length);
        output.Commit();
        return;
    }
    const std::span<const std::uint8_t> fill(facts.head.data(), plan.fill);
    for (int copy = 0; copy < 2; ++copy) {
        output.AppendCopy(templateFile, facts.length);
        output.Append(fill);
    }
    for (const CartridgePatch& patch : plan.patches)
        output.WriteAt(patch.offset, patch.bytes);
    // Last, the complement byte, from the header as the file now holds it.
    std::array<std::uint8_t, kComplementOffset - kTitleOffset> header{};
    output.ReadAt(kTitleOffset, header);
    const std::uint8_t check = ComplementCheck(header);
    output.WriteAt(kComplementOffset, std::span(&check, 1));
    output.Commit();
}

}  // namespace

void BuildBorderCartridge(const TImage& preview, const CartridgeFiles& files)
{
    BuildFromRaster(files, preview.Picture.FileName(), [&] { return CaptureBorderRaster(preview); });
}

void BuildBorderCartridge(const BorderRaster& raster, const CartridgeFiles& files,
                          const std::filesystem::path& picture, const BorderRaster* secondFrame)
{
    BuildFromRaster(files, picture, [&] { return raster; }, secondFrame);
}

void PutSecondFrame(CartridgeImage& output, const BorderRaster& second)
{
    if (!IsChainedTemplate(output))
        throw Exception("A second frame goes only into a built cartridge, and this image is not one");
    const std::size_t chainOffset = kBranchBase + 4 * (GetLong(output, kEntryWordOffset) & kBranchFieldMask);
    const std::span<const std::uint8_t> payload = std::span<const std::uint8_t>(output).subspan(chainOffset);
    const TemplateReader fromPayload = MemoryReader(payload);
    const std::optional<std::size_t> rasterOffset = FindRasterOffset(payload.size(), fromPayload);
    if (!rasterOffset)
        throw Exception("The built cartridge has no image marker in its second copy");
    const std::size_t flag = FindSecondFrameFlag(payload.size(), fromPayload, *rasterOffset, chainOffset);
    PutLong(output, chainOffset + flag, kSecondFramePresent);
    PutBytes(output, chainOffset + flag + kSecondFrameFlagBytes, RasterBytes(second));
}

}  // namespace tamarell
