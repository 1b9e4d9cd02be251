// What the builder relies on in the built template and loader, and the
// chain through a built cartridge, followed by decoding its branches.
#include "builder/BorderCartridge.h"
#include "files/Exception.h"
#include "tests/console/ConsoleFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace tamarell {
namespace {

using test::BuiltLoader;
using test::BuiltTemplate;

// The logo area starts behind the branch word at offset 0 and ends where the title begins. The
// template leaves it zero, and in the appended copy it takes the loader.
constexpr std::size_t kLogoOffset = 0x04;
constexpr std::size_t kLogoEnd = 0xA0;
constexpr std::size_t kFixedByteOffset = 0xB2;
constexpr std::size_t kLoaderLimit = kLogoEnd - kLogoOffset;  // 156
constexpr std::size_t kProgramOffset = 0x200;
// mGBA (and other emulators) take an image of at most 256 KiB whose word at
// 0xC0 branches forward for a multiboot image and run it from work RAM.
constexpr std::size_t kMultibootLimit = 0x40000;

// The target of the ARM branch-always at `offset`, or nothing when the word
// there is not one. Offsets are file offsets; the branch is relative.
std::optional<std::size_t> BranchTarget(const Bytes& image, std::size_t offset)
{
    const std::uint32_t word = GetLong(image, offset);
    // The top byte 0xEA is the condition "always" with a plain branch. A conditional branch or a
    // branch with link (0xEB) gives nothing, so a test that expects a target fails on it.
    if ((word & 0xFF000000) != 0xEA000000)
        return std::nullopt;
    // The low 24 bits are a signed count of words. When bit 23 is set, subtracting 2^24 gives the
    // negative value: 0xFFFFFE becomes -2, a branch to itself.
    std::int32_t field = static_cast<std::int32_t>(word & 0x00FFFFFF);
    if (field & 0x00800000)
        field -= 0x01000000;
    // An ARM branch counts from the instruction's own address plus 8. At offset 0 a field of 0x2E
    // gives 0 + 8 + 4 * 46 = 0xC0; at 0xC0 a field of 0x4E gives 0x200.
    return static_cast<std::size_t>(static_cast<std::int64_t>(offset) + 8 + 4 * static_cast<std::int64_t>(field));
}

std::uint8_t Complement(const Bytes& image)
{
    // The header checksum is worked out here anew, so the tests do not lean on the builder's own
    // sum. Unsigned subtraction wraps without harm, as only the low byte is kept: a range of zero
    // bytes would give 0xE7.
    unsigned c = 0;
    for (std::size_t i = kTitleOffset; i < kComplementOffset; ++i)
        c -= image[i];
    return static_cast<std::uint8_t>((c - 0x19) & 0xFF);
}

std::vector<std::size_t> MarkerOffsets(const Bytes& image)
{
    std::vector<std::size_t> offsets;
    // Steps by one byte and not by a word, so a marker at an odd offset is found too. Writing the
    // bound as i + 8 keeps it from wrapping for an image shorter than eight bytes.
    for (std::size_t i = 0; i + 8 <= image.size(); ++i) {
        if (GetLong(image, i) == kImageMarkerFirst && GetLong(image, i + 4) == kImageMarkerSecond)
            offsets.push_back(i);
    }
    return offsets;
}

TEST(ConsoleTemplate, HasTheHeaderTheBuilderAndTheConsolesRelyOn)
{
    const Bytes& templ = BuiltTemplate();
    // Must stop the test when it fails, because the lines below index into the image.
    ASSERT_GE(templ.size(), kProgramOffset + 8 + kRasterBytes);
    // The length 12 is given because the title is padded with zero bytes, at which a plain string
    // literal would end.
    EXPECT_EQ(std::string(templ.begin() + kTitleOffset, templ.begin() + kTitleOffset + 12),
              std::string("TAMARELL\0\0\0\0", 12));
    EXPECT_EQ(GetLong(templ, kGameCodeOffset), kGameCodePass);
    EXPECT_EQ(templ[kFixedByteOffset], 0x96);
    EXPECT_EQ(templ[kComplementOffset], Complement(templ));
    for (std::size_t i = kLogoOffset; i < kLogoEnd; ++i)
        ASSERT_EQ(templ[i], 0) << "the logo area is left zero; offset " << i;
    EXPECT_EQ(GetLong(templ, kRelocationPointerOffset), kCartridgeBusBase + kRelocatedOffset);
    // Strictly greater, since an image of exactly 256 KiB still counts as multiboot.
    EXPECT_GT(templ.size(), kMultibootLimit) << "a smaller image runs as multiboot in emulators";
}

TEST(ConsoleTemplate, BothEntriesLeadThroughTheEntryWordToTheProgram)
{
    const Bytes& templ = BuiltTemplate();
    EXPECT_EQ(BranchTarget(templ, 0), kEntryWordOffset) << "the GBA entry goes through the entry word";
    EXPECT_EQ(BranchTarget(templ, kEntryWordOffset), kProgramOffset);
    // The entry word leads to the template's own program here; in a built cartridge it leads to
    // the appended copy.
    EXPECT_FALSE(IsChainedTemplate(templ));
}

TEST(ConsoleTemplate, HasOneImageMarkerFollowedByItsBlankPicture)
{
    const Bytes& templ = BuiltTemplate();
    const std::vector<std::size_t> markers = MarkerOffsets(templ);
    ASSERT_EQ(markers.size(), 1u) << "at any offset, aligned or not";
    EXPECT_EQ(markers[0] % 4, 0u);
    ASSERT_LE(markers[0] + 8 + kRasterBytes, templ.size());
    BorderRaster black;
    // The blank picture is black with bit 15 set in each pixel, not zero.
    black.fill(0x8000);
    EXPECT_EQ(test::RasterInCartridge(templ), black);
}

std::vector<std::size_t> SecondFrameMarkerOffsets(const Bytes& image)
{
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i + 8 <= image.size(); ++i) {
        if (GetLong(image, i) == kSecondFrameMarkerFirst && GetLong(image, i + 4) == kSecondFrameMarkerSecond)
            offsets.push_back(i);
    }
    return offsets;
}

TEST(ConsoleTemplate, HasRoomForASecondFrameAfterTheFirstPictureWithItsFlagClear)
{
    const Bytes& templ = BuiltTemplate();
    const std::vector<std::size_t> markers = SecondFrameMarkerOffsets(templ);
    ASSERT_EQ(markers.size(), 1u) << "at any offset, aligned or not";
    const std::size_t second = markers[0];
    EXPECT_EQ(second % 4, 0u);
    EXPECT_GE(second, MarkerOffsets(templ).at(0) + 8 + kRasterBytes) << "after the first picture";
    // The 12 bytes are the marker's two words and the flag word; the second picture follows
    // directly.
    ASSERT_LE(second + 12 + kRasterBytes, templ.size());
    EXPECT_EQ(GetLong(templ, second + 8), 0u) << "flag word: no second frame";
    // One word more than the multiboot limit of 0x40000.
    EXPECT_EQ(templ.size(), 0x40004u) << "the size stays just over 256 KiB";
}

TEST(ConsoleLoader, FitsTheLogoAreaAndCarriesTheChainSignature)
{
    const Bytes& loader = BuiltLoader();
    ASSERT_GE(loader.size(), 15u);
    EXPECT_LE(loader.size(), kLoaderLimit);
    // The signature is at 12 in the loader and at 16 in the appended copy, because the loader
    // starts there at offset 4.
    EXPECT_EQ(std::string(loader.begin() + 12, loader.begin() + 15), "FOM");
}

class BuiltCartridge : public testing::Test {
protected:
    void SetUp() override
    {
        // Differs from the template's blank 0x8000, so reading this value back proves that the
        // picture was put in.
        raster_.fill(0x801F);
        image_ = test::BuildCartridge(raster_);
        // The next multiple of four strictly behind the template. An aligned size still moves on
        // by a whole word: 0x40004 gives 0x40008.
        chainOffset_ = BuiltTemplate().size() + 4 - BuiltTemplate().size() % 4;
    }

    BorderRaster raster_;
    Bytes image_;
    std::size_t chainOffset_ = 0;
};

TEST_F(BuiltCartridge, EveryEntryLeadsToTheAppendedCopysProgram)
{
    // GBA: offset 0 -> 0xC0; DS ARM7: 0xC0. Both then -> ChainOffset, whose
    // first word (the template's own) -> ChainOffset + 0xC0, left as the
    // template had it -> the appended copy's program.
    EXPECT_EQ(BranchTarget(image_, 0), kEntryWordOffset);
    EXPECT_EQ(BranchTarget(image_, kEntryWordOffset), chainOffset_);
    EXPECT_EQ(BranchTarget(image_, chainOffset_), chainOffset_ + kEntryWordOffset);
    EXPECT_EQ(BranchTarget(image_, chainOffset_ + kEntryWordOffset), chainOffset_ + kProgramOffset);
    // The program reads its base from its own copy's word at 0x1A8, which
    // names that copy's offset 0x200.
    EXPECT_EQ(GetLong(image_, chainOffset_ + kRelocationPointerOffset),
              kCartridgeBusBase + chainOffset_ + kProgramOffset);
    EXPECT_EQ(test::RasterInCartridge(image_), raster_);
}

TEST_F(BuiltCartridge, CarriesTheLoaderAndTheSavedEntryWordAndIsRecognisedAsChained)
{
    const Bytes& loader = BuiltLoader();
    // The first copy's entry word now branches to the appended copy, so the template's original
    // word is kept here.
    EXPECT_EQ(GetLong(image_, chainOffset_ + kSavedEntryOffset), GetLong(BuiltTemplate(), kEntryWordOffset));
    EXPECT_EQ(std::string(image_.begin() + static_cast<std::ptrdiff_t>(chainOffset_ + 16),
                          image_.begin() + static_cast<std::ptrdiff_t>(chainOffset_ + 19)),
              "FOM");
    EXPECT_EQ(GetLong(image_, chainOffset_ + kLoaderOffset), GetLong(loader, 0));
    EXPECT_TRUE(IsChainedTemplate(image_));
    EXPECT_EQ(image_[kComplementOffset], Complement(image_));
    EXPECT_GT(image_.size(), kMultibootLimit);
}

TEST_F(BuiltCartridge, TakesASecondFrameBehindTheSecondMarkerAndChangesNothingElse)
{
    BorderRaster second;
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<std::uint16_t>(i * 7);
    Bytes twoFrames = image_;
    PutSecondFrame(twoFrames, second);

    const std::vector<std::size_t> markers = SecondFrameMarkerOffsets(twoFrames);
    ASSERT_EQ(markers.size(), 2u) << "one in each copy";
    // The offsets come in rising order, so the second belongs to the appended copy, the one whose
    // program runs. The flag word is behind the marker's eight bytes.
    const std::size_t flag = markers[1] + 8;
    EXPECT_GT(markers[1], chainOffset_);
    EXPECT_EQ(GetLong(twoFrames, flag), kSecondFramePresent);
    for (std::size_t i = 0; i < second.size(); ++i) {
        const std::size_t at = flag + 4 + 2 * i;
        ASSERT_EQ(twoFrames[at] | twoFrames[at + 1] << 8, second[i]) << "pixel " << i;
    }
    // Everything else as the build left it, the first picture too.
    std::copy(image_.begin() + static_cast<std::ptrdiff_t>(flag),
              image_.begin() + static_cast<std::ptrdiff_t>(flag + 4 + kRasterBytes),
              twoFrames.begin() + static_cast<std::ptrdiff_t>(flag));
    // Only the flag and the second picture were put back, so a change to any other byte, or to the
    // length, shows here.
    EXPECT_EQ(twoFrames, image_);
}

TEST_F(BuiltCartridge, FindsTheSecondMarkerPastAFirstPictureThatSpellsIt)
{
    // The first picture's first four pixels are the second marker's bytes.
    BorderRaster first;
    first.fill(0x1234);
    // Pixels are stored low byte first, so the low half of each marker word must come first for
    // the four pixels to spell the marker in the file.
    first[0] = static_cast<std::uint16_t>(kSecondFrameMarkerFirst);
    first[1] = static_cast<std::uint16_t>(kSecondFrameMarkerFirst >> 16);
    first[2] = static_cast<std::uint16_t>(kSecondFrameMarkerSecond);
    first[3] = static_cast<std::uint16_t>(kSecondFrameMarkerSecond >> 16);
    Bytes image = test::BuildCartridge(first);
    BorderRaster second;
    second.fill(0x7C00);
    PutSecondFrame(image, second);
    EXPECT_EQ(test::RasterInCartridge(image), first);
    const std::vector<std::size_t> markers = SecondFrameMarkerOffsets(image);
    // In order: the first copy's marker, the false one at the start of the appended copy's
    // picture, and the real one behind that picture. A search that began at the picture's start
    // would take the false one.
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(GetLong(image, markers[2] + 8), kSecondFramePresent);
}

TEST(PutSecondFrame, RefusesImagesWithoutRoomForItAndChangesNothing)
{
    const Bytes& templ = BuiltTemplate();
    const std::size_t marker = SecondFrameMarkerOffsets(templ).at(0);
    Bytes withoutMarker = templ;
    // Clearing the second word breaks the pair, so the marker is no longer found. The change is
    // made before assembly and so reaches both copies.
    PutLong(withoutMarker, marker + 4, 0);
    Bytes withoutImageMarker = templ;
    PutLong(withoutImageMarker, MarkerOffsets(templ).at(0) + 4, 0);
    // 100 bytes short: more than the fill bytes that follow the chained copy.
    const Bytes shortOfRoom(templ.begin(),
                            templ.begin() + static_cast<std::ptrdiff_t>(marker + 12 + kRasterBytes - 100));
    BorderRaster raster;
    raster.fill(0x03E0);
    struct Case {
        const char* Name;
        Bytes Image;
        const char* Message;
    };
    // The first image is a bare template, refused because it is not chained. The others are
    // assembled cartridges, each wanting one thing. The picture's 98304 bytes are 256 * 192 pixels
    // of two bytes.
    const Case cases[] = {
        {"not built", templ, "A second frame goes only into a built cartridge, and this image is not one"},
        {"no image marker", AssembleBorderCartridge(withoutImageMarker, BuiltLoader(), raster),
         "The built cartridge has no image marker in its second copy"},
        {"no second marker", AssembleBorderCartridge(withoutMarker, BuiltLoader(), raster),
         "The template has no place for a second frame (no second marker after its picture)"},
        {"no room after the marker", AssembleBorderCartridge(shortOfRoom, BuiltLoader(), raster),
         "is not followed by room for the 98304-byte picture"},
    };
    for (const Case& c : cases) {
        // A working copy, so that c.Image stays as the reference for the comparison after the
        // refusal.
        Bytes image = c.Image;
        const std::string message = test::MessageOf<Exception>([&] { PutSecondFrame(image, raster); });
        EXPECT_NE(message.find(c.Message), std::string::npos) << c.Name << ": " << message;
        EXPECT_EQ(image, c.Image) << c.Name;
    }
}

#ifdef TAMARELL_ARM_OBJDUMP
TEST_F(BuiltCartridge, DisassemblesToABranchFromTheEntryWordToTheChain)
{
    test::TempFolder folder;
    test::WriteFile("border.ds.gba", image_);
    // A raw image tells objdump nothing about its contents, so the format and the processor are
    // given. The window from 0xC0 to 0xC4 holds the entry word alone, and the quotes allow for a
    // tool path with spaces.
    const std::string command = std::string("'") + TAMARELL_ARM_OBJDUMP +
                                "' -D -b binary -m arm --start-address=0xc0 --stop-address=0xc4 border.ds.gba";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe))
        listing += chunk.data();
    // pclose waits for the tool and returns its status, so a disassembler that failed is reported
    // as such and not as a wrong branch.
    ASSERT_EQ(pclose(pipe), 0) << listing;
    char target[32];
    // A raw image is listed from address 0, so the printed target equals the file offset, 0x40008
    // for a template of 0x40004 bytes.
    std::snprintf(target, sizeof target, "b\t0x%zx", chainOffset_);
    EXPECT_NE(listing.find(target), std::string::npos) << "expected \"" << target << "\" in:\n" << listing;
}
#endif

}  // namespace
}  // namespace tamarell
