/*
 * Checks the cartridge image assembled in memory from a template, a loader and a raster, and then
 * that the build from files writes the same bytes. The in-memory tests pin down offsets, patched
 * words and refusals; the file tests take that assembly as their reference, so they only have to
 * cover streaming, file errors and what is left in the folder. The layout expected throughout is
 * the template with its fill, followed by a patched copy of both that starts at the offset the
 * tests call `chain`.
 */
#include "builder/BorderCartridge.h"

#include "files/Exception.h"
#include "tests/support/BuildFolderTest.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace tamarell {
namespace {

using test::MakeTemplate;

// Since 7919 is odd, the low 15 bits repeat only after 32768 words, so a raster written at a
// slightly wrong offset does not match. Word 0 is 0x8000 and word 1 is 0x9EEF; bit 15 is set in
// each.
const BorderRaster& TestRaster()
{
    static const BorderRaster raster = [] {
        BorderRaster r;
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = static_cast<std::uint16_t>(0x8000 | (i * 7919) % 0x8000);
        return r;
    }();
    return raster;
}

// With the default empty loader, the changes in the output come from the template's own patches
// and the raster alone.
CartridgeImage Assemble(const Bytes& templateImage, const Bytes& loader = {})
{
    return AssembleBorderCartridge(templateImage, loader, TestRaster());
}

// The range is not checked, so offset and length must stay inside the image.
Bytes Slice(const CartridgeImage& image, std::size_t offset, std::size_t length)
{
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(offset),
                 image.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// --- Layout and fill ------------------------------------------------------

struct FillCase {
    std::size_t length;
    // 4 less the remainder of length / 4: an aligned template still gets four bytes, not none.
    std::size_t fill;
};

class TemplateLength : public testing::TestWithParam<FillCase> {};

// For a template of 0x401 bytes, 3 bytes of fill bring the copy to 0x404, and the whole output is
// 0x808 bytes long.
TEST_P(TemplateLength, FillsWithItsOwnFirstBytesUpToTheSameChainOffset)
{
    const auto [length, fill] = GetParam();
    const Bytes templ = MakeTemplate(length);
    const CartridgeImage out = Assemble(templ);
    const std::size_t chain = length + fill;
    ASSERT_EQ(chain, 0x404u);  // the same for every residue of the length
    ASSERT_EQ(out.size(), 2 * chain);

    EXPECT_EQ(Slice(out, length, fill), Slice(templ, 0, fill)) << "fill behind the head";
    EXPECT_EQ(Slice(out, chain + length, fill), Slice(templ, 0, fill)) << "fill behind the copy";
    // Outside the patched words both copies are the template itself.
    EXPECT_EQ(Slice(out, 0xC4, length - 0xC4), Slice(templ, 0xC4, length - 0xC4));
    EXPECT_EQ(Slice(out, chain, 4), Slice(templ, 0, 4)) << "the copy's first word stays";
    // Bytes 4 to 11 are skipped because the loader's place and the saved entry word are there, and
    // the comparison stops before the relocation pointer at 0x1A8.
    EXPECT_EQ(Slice(out, chain + 12, 0x1A8 - 12), Slice(templ, 12, 0x1A8 - 12));
    // An ARM branch counts in words from 8 bytes past itself, here from offset 200: (0x404 - 200)
    // / 4 = 207, so the word is 0xEA0000CF.
    EXPECT_EQ(GetLong(out, kEntryWordOffset), 0xEA000000u | (0x404 - 200) / 4);
    // The cartridge is mapped at 0x08000000, and the pointer leads 0x200 bytes into the copy:
    // 0x08000000 + 0x404 + 0x200.
    EXPECT_EQ(GetLong(out, chain + kRelocationPointerOffset), 0x08000604u);
    // The head's entry word was replaced by the branch, so the original one has to survive in the
    // copy.
    EXPECT_EQ(GetLong(out, chain + kSavedEntryOffset), test::kFixtureEntryWord);
}

INSTANTIATE_TEST_SUITE_P(EveryResidue, TemplateLength,
                         testing::Values(FillCase{0x400, 4}, FillCase{0x401, 3}, FillCase{0x402, 2},
                                         FillCase{0x403, 1}));

TEST(EntryBranch, SmallestTemplatesBranchStraightToTheCopy)
{
    // 0xC4 bytes: ChainOffset 200, the branch's own base, so a distance of 0.
    EXPECT_EQ(GetLong(Assemble(MakeTemplate(0xC4)), kEntryWordOffset), 0xEA000000u);
    // Four bytes more put the copy at 204, one word past the base.
    EXPECT_EQ(GetLong(Assemble(MakeTemplate(0xC8)), kEntryWordOffset), 0xEA000001u);
}

// --- The cartridge window ----------------------------------------------------

// A template whose entry branch leads to 0x200 and that carries the chain
// signature 16 bytes past it: an output given back.
Bytes ChainedTemplate(std::size_t length)
{
    Bytes templ = MakeTemplate(length);
    // Three bytes without a terminator. The template must be longer than 0x213 bytes for them to
    // count as a signature.
    std::memcpy(&templ[0x210], "FOM", 3);
    return templ;
}

struct WindowCase {
    const char* name;
    std::size_t templateBytes;
    bool chained;
    std::size_t loaderBytes;
    const char* refusal;  // empty: the output fits and is built
};

// GoogleTest finds this overload by the type's namespace and prints the case's name instead of its
// raw bytes.
void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class CartridgeWindow : public testing::TestWithParam<WindowCase> {};

// The console reaches only the first 32 MiB of a cartridge: every output
// must end inside them, the chained copy, its fill and a long loader included.
TEST_P(CartridgeWindow, OutputMustEndInsideIt)
{
    const WindowCase& c = GetParam();
    const Bytes templ = c.chained ? ChainedTemplate(c.templateBytes) : MakeTemplate(c.templateBytes);
    CartridgeImage out;
    // The image is assigned inside the lambda, so it stays empty when assembly throws; it is
    // measured only in the cases that expect no error.
    const std::string message =
        test::MessageOf<Exception>([&] { out = Assemble(templ, Bytes(c.loaderBytes, 0x5A)); });
    if (*c.refusal == '\0') {
        EXPECT_EQ(message, test::kNoError);
        EXPECT_LE(out.size(), kCartridgeWindowBytes);
    } else {
        EXPECT_EQ(message, c.refusal);
    }
}

// The longest template, 16777215 bytes, needs 1 byte of fill, and twice 16777216 is exactly 32
// MiB. One byte more is aligned and gets 4 bytes of fill, which passes the edge. With a 0x300-byte
// template the copy starts at 0x304 and the loader at 0x308, so a loader of the window less 0x308
// bytes ends at the edge. A chained template is not doubled and may fill the window by itself.
const WindowCase kWindowCases[] = {
    {"LongestTemplateFillsItExactly", kMaxTemplateBytes, false, 16, ""},
    {"OneByteLongerIsRefused", kMaxTemplateBytes + 1, false, 16,
     "The template kestrin.dat is too large to chain (16777216 bytes; at most 16777215 fit twice in the console's "
     "32 MiB cartridge address window)"},
    {"LoaderEndingAtItsEdge", 0x300, false, kCartridgeWindowBytes - 0x308, ""},
    {"LoaderEndingPastIt", 0x300, false, kCartridgeWindowBytes - 0x307,
     "The loader test.bin is too large for the template kestrin.dat (the output would end at byte 33554433, past "
     "the console's 32 MiB cartridge address window)"},
    {"ChainedTemplateFillingIt", kCartridgeWindowBytes, true, 16, ""},
    {"ChainedTemplatePastIt", kCartridgeWindowBytes + 1, true, 16,
     "The template kestrin.dat is too large (33554433 bytes; the console reaches only the first 33554432 bytes of "
     "a cartridge)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CartridgeWindow, testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The longest distance a valid template can ask for: (0x1000000 - 200) / 4 = 0x3FFFCE, which still
// fits the branch's signed 24-bit field.
TEST(EntryBranch, LongestTemplateBranchesToTheMiddleOfTheWindow)
{
    const CartridgeImage out = Assemble(MakeTemplate(kMaxTemplateBytes));
    ASSERT_EQ(out.size(), kCartridgeWindowBytes);
    EXPECT_EQ(GetLong(out, kEntryWordOffset), 0xEA000000u | ((kCartridgeWindowBytes / 2 - 200) / 4));
}

// --- Header -----------------------------------------------------------------

TEST(Header, GameCodeIsPassAndComplementMatchesThePatchedHeader)
{
    Bytes templ = MakeTemplate(0x300);
    // The 19 bytes run from 0xA0 to 0xB2: a 12-byte title, the game code at 0xAC, two maker
    // characters and the fixed byte 0x96.
    std::memcpy(&templ[0xA0], "TEMPLATE\0\0\0\0ABCD01\x96", 19);
    const CartridgeImage out = Assemble(templ);
    EXPECT_EQ(std::string(out.begin() + 0xAC, out.begin() + 0xB0), "PASS");

    // Computing the check again on the finished header must change nothing. That holds only if
    // assembly wrote the game code before it computed the check.
    CartridgeImage expected(out.begin(), out.begin() + 0xC4);
    FixComplementCheck(expected);
    EXPECT_EQ(out[kComplementOffset], expected[kComplementOffset]);
    EXPECT_NE(out[kComplementOffset], templ[kComplementOffset]);
}

// The check is the negated sum of bytes 0xA0 to 0xBC and 0x19. The letters of PASS add up to
// 0x137, with 0x19 that is 0x150, and the low byte of its negative is 0xB0.
TEST(Header, ZeroHeaderWithPassGivesB0)
{
    Bytes templ = MakeTemplate(0x300);
    std::fill(templ.begin() + 0xA0, templ.begin() + 0xBD, 0);
    EXPECT_EQ(Assemble(templ)[kComplementOffset], 0xB0);
}

// --- Loader -----------------------------------------------------------------

struct LoaderCase {
    const char* name;
    std::size_t length;
};

class Loader : public testing::TestWithParam<LoaderCase> {};

// The loader starts 4 bytes into the copy, so its byte n lands at `chain` + 4 + n. The lengths
// chosen fall on either side of each place where that meets something else: the saved entry word,
// the pointer and the end of the file.
TEST_P(Loader, LandsBehindTheCopysFirstWordUnderTheSavedEntryWord)
{
    const std::size_t length = GetParam().length;
    const Bytes templ = MakeTemplate(0x300);
    Bytes loader(length);
    for (std::size_t i = 0; i < length; ++i)
        loader[i] = static_cast<std::uint8_t>(0xC0 + i);
    const CartridgeImage out = Assemble(templ, loader);
    const std::size_t chain = 0x304;

    // Loader bytes 4-7 give way to the saved entry word; shorter loaders
    // leave the template's own bytes where they do not reach.
    Bytes expected(templ.begin() + 4, templ.begin() + 12);
    // The order matters: the entry word goes over whatever the loader put there. With 6 loader
    // bytes, the last two are overwritten together with two of the template's.
    std::copy_n(loader.begin(), std::min<std::size_t>(length, 8), expected.begin());
    PutLong(expected, 4, test::kFixtureEntryWord);
    EXPECT_EQ(Slice(out, chain + 4, 8), expected);
    if (length > 8) {
        // Ends short of the pointer, which is compared separately below.
        EXPECT_EQ(Slice(out, chain + 12, std::min<std::size_t>(length - 8, 0x1A0 - 8)),
                  Slice(loader, 8, std::min<std::size_t>(length - 8, 0x1A0 - 8)));
    }

    // The loader is written after the pointer: one longer than 420 bytes covers it.
    const std::uint32_t pointer = GetLong(out, chain + kRelocationPointerOffset);
    // Loader byte 420 lands on the pointer's first byte, 0x1A8 = 4 + 420, so a longer loader's own
    // bytes are read back there.
    if (length > 420)
        EXPECT_EQ(pointer, GetLong(loader, kRelocationPointerOffset - 4));
    else
        EXPECT_EQ(pointer, 0x08000504u);
    // The loader lengthens the file only when it runs past the copy: 0x400 bytes end at 0x708,
    // beyond 2 * 0x304 = 0x608, while 430 bytes end well inside.
    EXPECT_EQ(out.size(), std::max(2 * chain, chain + 4 + length));
}

INSTANTIATE_TEST_SUITE_P(Lengths, Loader,
                         testing::Values(LoaderCase{"Empty", 0}, LoaderCase{"ShorterThanTheEntryWord", 6},
                                         LoaderCase{"Eight", 8}, LoaderCase{"Typical", 156},
                                         LoaderCase{"OverThePointer", 430},
                                         LoaderCase{"PastTheEnd", 0x400}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Image marker -----------------------------------------------------------

std::uint16_t RasterWordAt(const CartridgeImage& out, std::size_t offset)
{
    // Low byte first, as the raster's words are stored.
    return static_cast<std::uint16_t>(out[offset] | out[offset + 1] << 8);
}

TEST(ImageMarker, RasterFollowsTheFirstAlignedMarkerInTheCopyOnly)
{
    const std::size_t length = 0x208 + kRasterBytes + 0x10;
    const Bytes templ = MakeTemplate(length, {0x200, 0x208 + kRasterBytes});
    const CartridgeImage out = Assemble(templ);
    // The same offset as length plus fill: round down to a multiple of 4, then add 4.
    const std::size_t chain = (length & ~std::size_t{3}) + 4;

    EXPECT_EQ(Slice(out, 0x200, 8), Slice(templ, 0x200, 8)) << "the head keeps its marker";
    EXPECT_EQ(Slice(out, 0x208, kRasterBytes), Slice(templ, 0x208, kRasterBytes)) << "and its own image";
    EXPECT_EQ(Slice(out, chain + 0x200, 8), Slice(templ, 0x200, 8));
    // The first words, the two on either side of the end of the first 256-pixel row, and the last
    // one.
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256}, TestRaster().size() - 1})
        EXPECT_EQ(RasterWordAt(out, chain + 0x208 + 2 * i), TestRaster()[i]) << "word " << i;
    // The second marker lies just behind the raster and is left alone.
    EXPECT_EQ(Slice(out, chain + 0x208 + kRasterBytes, 0x10), Slice(templ, 0x208 + kRasterBytes, 0x10));
}

TEST(ImageMarker, UnalignedOrMissingMarkerGivesACompleteOutputWithoutRaster)
{
    // 0x202 is not a multiple of 4, so the marker there must be passed over just as if there were
    // none, without an error.
    for (const std::vector<std::size_t>& markers : {std::vector<std::size_t>{0x202}, std::vector<std::size_t>{}}) {
        const Bytes templ = MakeTemplate(0x208 + kRasterBytes, markers);
        const CartridgeImage out = Assemble(templ);
        const std::size_t chain = templ.size() + 4;
        ASSERT_EQ(out.size(), 2 * chain);
        // Starts behind the relocation pointer; from there on nothing in the copy may differ from
        // the template.
        EXPECT_EQ(Slice(out, chain + 0x1B0, templ.size() - 0x1B0), Slice(templ, 0x1B0, templ.size() - 0x1B0));
    }
}

TEST(ImageMarker, WithoutRoomForTheRasterIsRefused)
{
    // One byte too few: 98303 bytes follow the 8-byte marker at 0x200.
    const Bytes templ = MakeTemplate(0x208 + kRasterBytes - 1, {0x200});
    EXPECT_EQ(test::MessageOf<Exception>([&] { Assemble(templ); }),
              "The image marker at offset 512 of the template kestrin.dat is not followed by "
              "room for the 98304-byte border picture");
}

// --- Chained and short templates --------------------------------------------

TEST(ChainedTemplate, IsCopiedUnchanged)
{
    // An output given back as the template: its entry branch leads to the
    // copy, whose loader carries the chain signature 16 bytes further.
    Bytes loader(16, 0);
    // The loader sits 4 bytes into the copy, so its byte 12 is 16 bytes past the place the entry
    // branch leads to.
    std::memcpy(&loader[12], "FOM", 3);
    const CartridgeImage chained = Assemble(test::MakeRasterTemplate(), loader);
    ASSERT_TRUE(IsChainedTemplate(chained));
    // A loader and a raster are passed again, yet neither may be written, nor may the image be
    // doubled a second time.
    EXPECT_EQ(Assemble(Bytes(chained.begin(), chained.end()), loader), chained);
}

TEST(ChainedTemplate, SignatureAtTheVeryEndIsNotRead)
{
    // o + 3 must lie inside the template: "FOM" in its last three bytes does not count.
    Bytes templ = MakeTemplate(0x213);
    std::memcpy(&templ[0x210], "FOM", 3);
    EXPECT_FALSE(IsChainedTemplate(templ));
    templ.push_back(0);
    EXPECT_TRUE(IsChainedTemplate(templ));
}

TEST(ShortTemplate, IsRefusedWithItsLength)
{
    // Nothing at all, less than one word, and one byte short of the 196 needed to hold the entry
    // word.
    for (std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{0xC3}}) {
        EXPECT_EQ(test::MessageOf<Exception>([&] { Assemble(MakeTemplate(length)); }),
                  "The template kestrin.dat is too short to be a cartridge image (" + std::to_string(length) +
                      " bytes; at least 196 are needed)");
    }
}

// --- The build from files ---------------------------------------------------

using BuildFromFiles = test::BuildFolderTest;

TEST_F(BuildFromFiles, WritesWhatAssemblyGives)
{
    EXPECT_EQ(BuildMessage(picture_), test::kNoError);
    EXPECT_EQ(test::ReadFile(kOutputFileName),
              AssembleBorderCartridge(test::MakeRasterTemplate(), loader_, CaptureBorderRaster(picture_.Picture)));
    // The exact list also shows that no temporary file stays behind after a successful build.
    EXPECT_EQ(Entries(), (std::vector<std::string>{kOutputFileName, kTemplateFileName, kLoaderFileName}));
}

// The build streams the template from its file into the output; what it
// writes must be what the in-memory assembly gives, byte for byte.
struct StreamCase {
    const char* name;
    // A function, so that a template is built only when its case runs; some are large, and one
    // needs a whole assembly.
    Bytes (*templ)();
    std::size_t loaderBytes;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

Bytes ChainLoader()
{
    Bytes loader(16, 0);
    std::memcpy(&loader[12], "FOM", 3);
    return loader;
}

// The first rows repeat the four length remainders and the smallest template, since the fill and
// the copy's offset must come out alike on both paths. In the row with the marker at 0xFFFC, its
// first word ends at 0x10000 and its second begins there, so a search that looked at each 64 KiB
// piece alone would miss it.
const StreamCase kStreamCases[] = {
    {"RasterTemplate", [] { return test::MakeRasterTemplate(); }, 20},
    {"LengthFourK", [] { return MakeTemplate(0x400); }, 20},
    {"LengthFourKPlusOne", [] { return MakeTemplate(0x401); }, 20},
    {"LengthFourKPlusTwo", [] { return MakeTemplate(0x402); }, 20},
    {"LengthFourKPlusThree", [] { return MakeTemplate(0x403); }, 20},
    {"Smallest", [] { return MakeTemplate(0xC4); }, 20},
    {"OddLengthWithRaster", [] { return MakeTemplate(0x208 + kRasterBytes + 0x13, {0x200}); }, 20},
    {"UnalignedMarker", [] { return MakeTemplate(0x208 + kRasterBytes, {0x202}); }, 20},
    // The marker's two words lie on either side of a piece the search reads.
    {"MarkerAcrossThe64KiBPiece", [] { return MakeTemplate(0x10008 + kRasterBytes + 5, {0xFFFC}); }, 20},
    {"EmptyLoader", [] { return test::MakeRasterTemplate(); }, 0},
    {"LoaderOverThePointer", [] { return MakeTemplate(0x300); }, 430},
    {"LoaderLengtheningTheFile", [] { return MakeTemplate(0x300); }, 0x400},
    {"ChainedTemplate",
     [] {
         const CartridgeImage chained = Assemble(test::MakeRasterTemplate(), ChainLoader());
         return Bytes(chained.begin(), chained.end());
     },
     20},
};

class StreamedBuild : public test::BuildFolderTest, public testing::WithParamInterface<StreamCase> {};

TEST_P(StreamedBuild, WritesWhatAssemblyGives)
{
    const Bytes templ = GetParam().templ();
    Bytes loader(GetParam().loaderBytes);
    // Changes from byte to byte, so a shifted or cut loader shows up in the comparison.
    for (std::size_t i = 0; i < loader.size(); ++i)
        loader[i] = static_cast<std::uint8_t>(0x90 + i * 13);
    test::WriteFile(kTemplateFileName, templ);
    test::WriteFile(kLoaderFileName, loader);
    ASSERT_EQ(BuildMessage(picture_), test::kNoError);
    // Both sides get the same bytes, so a difference can come only from the way the file is
    // written.
    EXPECT_EQ(test::ReadFile(kOutputFileName), AssembleBorderCartridge(templ, loader, CaptureBorderRaster(picture_.Picture)));
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamedBuild, testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildFromFiles, TemplateOnAnotherFileSystemIsCopiedThroughMemory)
{
    // The kernel copies only within one file system; from /dev/shm, where
    // there is one, the template's bytes go through the program instead.
    const std::filesystem::path elsewhere = std::filesystem::exists("/dev/shm") ? "/dev/shm" : ".";
    // The process number keeps test runs going on at the same time from using each other's file.
    const std::filesystem::path templatePath = elsewhere / ("tamarell-" + std::to_string(::getpid()) + ".dat");
    const Bytes templ = MakeTemplate(0x40000 + 3, {0x200});
    test::WriteFile(templatePath, templ);
    CartridgeFiles files;
    files.Template = templatePath;
    // The message is kept and the file removed before anything is asserted: a failing ASSERT
    // leaves the test at once, and the file lies outside the test's own folder.
    const std::string message = BuildMessage(picture_, files);
    std::filesystem::remove(templatePath);
    ASSERT_EQ(message, test::kNoError);
    EXPECT_EQ(test::ReadFile(kOutputFileName),
              AssembleBorderCartridge(templ, loader_, CaptureBorderRaster(picture_.Picture)));
}

TEST_F(BuildFromFiles, MissingDataFileSaysWhereItWasLookedFor)
{
    // The lookup leaves the plain name when it finds the file nowhere; one
    // the user named is reported as named.
    CartridgeFiles files;
    files.DataFolders = {"/opt/x/bin", "/opt/x/share/tamarell"};
    std::filesystem::remove(kLoaderFileName);
    EXPECT_EQ(BuildMessage(picture_, files),
              "Cannot open file test.bin (No such file or directory; looked for in the current directory, "
              "/opt/x/bin and /opt/x/share/tamarell)");
    // Now both files are missing and the template is the one named, so it is looked for before the
    // loader.
    std::filesystem::remove(kTemplateFileName);
    EXPECT_EQ(BuildMessage(picture_, files),
              "Cannot open file kestrin.dat (No such file or directory; looked for in the current directory, "
              "/opt/x/bin and /opt/x/share/tamarell)");
    // A name given by the user is not searched for in the data folders, so the message lists none.
    files.Template = "mine.dat";
    EXPECT_EQ(BuildMessage(picture_, files), "Cannot open file mine.dat (No such file or directory)");
    // Both inputs were removed above and no build succeeded, so the earlier output file must be
    // all that is there.
    ExpectUnchanged({kOutputFileName});
}

// Without data folders to search, the message gives the system's reason alone.
TEST_F(BuildFromFiles, MissingInputsAreNamed)
{
    std::filesystem::remove(kLoaderFileName);
    ExpectFailureLeavesEverything(picture_, "Cannot open file test.bin (No such file or directory)");
    std::filesystem::remove(kTemplateFileName);
    ExpectFailureLeavesEverything(picture_, "Cannot open file kestrin.dat (No such file or directory)");
}

TEST_F(BuildFromFiles, TemplateThatIsNotARegularFileIsRefused)
{
    std::filesystem::remove(kTemplateFileName);
    std::filesystem::create_directory(kTemplateFileName);
    ExpectFailureLeavesEverything(picture_, "Cannot open file kestrin.dat (it is a folder)");
    std::filesystem::remove(kTemplateFileName);
    ASSERT_EQ(::mkfifo(kTemplateFileName, 0600), 0);  // opening it must not wait for a writer
    ExpectFailureLeavesEverything(picture_, "Cannot open file kestrin.dat (it is not a regular file)");
}

TEST_F(BuildFromFiles, BrokenTemplateWritesNothing)
{
    test::WriteFile(kTemplateFileName, MakeTemplate(0x80));
    ExpectFailureLeavesEverything(picture_,
                                  "The template kestrin.dat is too short to be a cartridge image (128 bytes; at "
                                  "least 196 are needed)");
}

TEST_F(BuildFromFiles, PictureThatIsNotABitmapWritesNothing)
{
    ExpectFailureLeavesEverything(test::NonBitmapImage(), "Can only modify an image if it contains a bitmap");
}

TEST_F(BuildFromFiles, OutputThatCannotBeReplacedLeavesNoTemporaryFile)
{
    std::filesystem::create_directory("folder.gba");
    // With something inside it, the folder cannot be replaced by renaming a file over it.
    std::filesystem::create_directory("folder.gba/inside");
    const auto before = Entries();
    CartridgeFiles files;
    files.Output = "folder.gba";
    // rfind from position 0 tests for a prefix; the reason in the brackets comes from the system
    // and is left open.
    EXPECT_EQ(BuildMessage(picture_, files).rfind("Cannot replace file folder.gba (", 0), 0u);
    // This one fails earlier, when the file is created, and the message must name the output asked
    // for rather than a temporary file.
    files.Output = "no-such-folder/border.ds.gba";
    EXPECT_EQ(BuildMessage(picture_, files),
              "Cannot create file no-such-folder/border.ds.gba (No such file or directory)");
    ExpectUnchanged(before);
}

// --- A second frame ---------------------------------------------------------

using test::kSecondMarker;
using test::TwoFrameTemplate;

// The factor 31 instead of 7919 makes this raster differ from TestRaster except at every 2048th
// word, so mixing up the two frames is noticed.
BorderRaster SecondRaster()
{
    BorderRaster raster;
    for (std::size_t i = 0; i < raster.size(); ++i)
        raster[i] = static_cast<std::uint16_t>(0x8000 | (i * 31) % 0x8000);
    return raster;
}

TEST(SecondFrame, GoesBehindItsMarkerWithTheFlagAndAgreesWithPutSecondFrame)
{
    const Bytes templ = TwoFrameTemplate();
    const BorderRaster second = SecondRaster();
    // A loader that marks the output as built, as ours does ("FOM" at 12).
    const Bytes loader = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'F', 'O', 'M', 0};
    const CartridgeImage out = AssembleBorderCartridge(templ, loader, TestRaster(), kTemplateFileName,
                                                       kLoaderFileName, &second);
    const std::size_t chain = templ.size() + 4 - templ.size() % 4;
    // Behind the 8-byte marker comes a 4-byte flag and then the raster, hence + 8 here and + 12
    // below.
    EXPECT_EQ(GetLong(out, chain + kSecondMarker + 8), kSecondFramePresent);
    EXPECT_EQ(GetLong(out, kSecondMarker + 8), 0u) << "the head's copy is left alone";
    // GetLong reads two raster words at a time; the mask keeps the lower one, which is the word at
    // this offset.
    for (std::size_t i : {std::size_t{0}, std::size_t{12345}, second.size() - 1})
        EXPECT_EQ(GetLong(out, chain + kSecondMarker + 12 + 2 * i) & 0xFFFF, second[i]) << i;

    // The second way to the same image: assemble with one frame, then put the other into the
    // finished output. Both must agree in every byte, the flag included.
    CartridgeImage put = Assemble(templ, loader);
    PutSecondFrame(put, second);
    EXPECT_EQ(put, out);
}

TEST(SecondFrame, TemplateWithoutAPlaceForItIsRefused)
{
    const BorderRaster second = SecondRaster();
    // Three different gaps: a picture but no second marker, a second marker whose room is one
    // pixel short, and no image marker at all. Each has its own message, so a user can tell which
    // template is at fault.
    const std::pair<Bytes, std::string> cases[] = {
        {test::MakeRasterTemplate(),
         "The template has no place for a second frame (no second marker after its picture)"},
        {TwoFrameTemplate(kRasterBytes - 2), "The second frame's marker at offset " + std::to_string(kSecondMarker) +
                                                 " is not followed by room for the 98304-byte picture"},
        {MakeTemplate(0x400), "The template kestrin.dat has no image marker, so it has no place for a second frame"},
    };
    for (const auto& [templ, message] : cases) {
        EXPECT_EQ(test::MessageOf<Exception>([&] {
                      AssembleBorderCartridge(templ, {}, TestRaster(), kTemplateFileName, kLoaderFileName, &second);
                  }),
                  message);
    }
}

TEST_F(BuildFromFiles, SecondFrameIsStreamedAsAssemblyGivesIt)
{
    const Bytes templ = TwoFrameTemplate();
    test::WriteFile(kTemplateFileName, templ);
    const BorderRaster first = CaptureBorderRaster(picture_.Picture), second = SecondRaster();
    // Given ready-made rasters instead of a picture, and default files, so the template written
    // above and the fixture's loader are read.
    BuildBorderCartridge(first, {}, {}, &second);
    EXPECT_EQ(test::ReadFile(kOutputFileName),
              AssembleBorderCartridge(templ, loader_, first, kTemplateFileName, kLoaderFileName, &second));
}

}  // namespace
}  // namespace tamarell
