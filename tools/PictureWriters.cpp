/*
 * Builds picture files in memory: JPEG, PNG, GIF and WebP through their libraries, and icons,
 * metafiles and a second kind of PNG byte by byte. The picture writers ask a callback for the
 * pixels and return the finished bytes. The metafile writers instead collect records call by call,
 * and Finish fills in the totals that their headers left at zero. WithJpegSize and WithWebpSize
 * change only the size stated in a finished file, so it can differ from the picture data that
 * follows.
 */
#include "tools/PictureWriters.h"

#include "tools/ByteWriter.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>
#include <gif_lib.h>
#include <webp/encode.h>

namespace tamarell::tools {
namespace {

// A TColor has red in its lowest byte, then green, then blue: 0x0000CCFF is red 255, green 204,
// blue 0. The top byte is ignored by these three; WritePng and the 32-bit icons read it as alpha.
std::uint8_t Red(TColor c) { return c & 0xFF; }
std::uint8_t Green(TColor c) { return (c >> 8) & 0xFF; }
std::uint8_t Blue(TColor c) { return (c >> 16) & 0xFF; }

// Our own pixels never make the encoder fail; if it does, the generator is
// wrong and stops loudly.
[[noreturn]] void EncoderFailed(j_common_ptr cinfo)
{
    // libjpeg counts on its error_exit not returning, so this must end the process or jump away.
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
    std::fprintf(stderr, "JPEG writer: %s\n", message);
    std::abort();
}

}  // namespace

Bytes MakeJpeg(int width, int height, const ColourAt& colourAt, const JpegOptions& options)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before jpeg_create_compress, which can already report
    // an error.
    cinfo.err = jpeg_std_error(&error);
    error.error_exit = EncoderFailed;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and may replace it as the file grows. The pointer and size are
    // final only after jpeg_finish_compress, and the buffer is then ours to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);

    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    switch (options.colour) {
    case JpegColour::Rgb:
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        break;
    case JpegColour::Grey:
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        break;
    case JpegColour::Cmyk:
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        break;
    }
    // This call derives the file's colour space and sampling from in_color_space, so it must
    // follow the switch above and come before any setting that departs from the defaults.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.colour == JpegColour::Rgb) {
        // Full-resolution chroma so that small fixtures keep their colours.
        for (int i = 0; i < 3; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    }
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    // cinfo keeps a bare pointer into this vector, so it has to live until compression is finished
    // and must not grow once the pointer is set.
    std::vector<jpeg_scan_info> scans;
    // This script replaces the one from jpeg_simple_progression, and makes the file progressive
    // even without that option. One scan carries the DC values of all components; then each of the
    // 63 AC coefficients of each component gets three scans of its own. RGB comes to 1 + 3 * 63 *
    // 3 = 568 scans, grey to 190.
    if (options.everyCoefficientScans) {
        jpeg_scan_info dc{};
        dc.comps_in_scan = cinfo.num_components;
        for (int c = 0; c < cinfo.num_components; ++c)
            dc.component_index[c] = c;
        // The DC scan has to come first, since libjpeg refuses AC scans of a component whose DC
        // has not been sent. The zeros left in it mean coefficient 0 at full precision.
        scans.push_back(dc);
        for (int c = 0; c < cinfo.num_components; ++c) {
            for (int k = 1; k < DCTSIZE2; ++k) {
                // Each pair is the bit position reached before and the one reached now, with 0
                // first for a fresh start. A coefficient of 13, binary 1101, is sent as 3, then
                // the bit 0, then the bit 1.
                for (auto [high, low] : {std::pair{0, 2}, std::pair{2, 1}, std::pair{1, 0}}) {
                    jpeg_scan_info ac{};
                    ac.comps_in_scan = 1;
                    ac.component_index[0] = c;
                    ac.Ss = ac.Se = k;
                    ac.Ah = high;
                    ac.Al = low;
                    scans.push_back(ac);
                }
            }
        }
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);

    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * cinfo.input_components);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            const TColor c = colourAt(x, y);
            JSAMPLE* out = row.data() + static_cast<std::size_t>(x) * cinfo.input_components;
            switch (options.colour) {
            case JpegColour::Rgb:
                out[0] = Red(c);
                out[1] = Green(c);
                out[2] = Blue(c);
                break;
            // Grey takes the green channel as it is, with no weighting, so a pixel with equal
            // channels keeps its exact value.
            case JpegColour::Grey: out[0] = Green(c); break;
            case JpegColour::Cmyk:
                // Adobe's inverted CMYK with no black ink: the stored values
                // are the red, green and blue themselves.
                out[0] = Red(c);
                out[1] = Green(c);
                out[2] = Blue(c);
                out[3] = 255;
                break;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes the last bytes and sets buffer and size, so the copy has to wait for it.
    // jpeg_destroy_compress does not release the buffer, hence the separate free.
    jpeg_finish_compress(&cinfo);
    Bytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

Bytes WithJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height)
{
    // Starts after the two-byte start marker and looks for a baseline, extended or progressive
    // frame header. The marker, a length and the precision take 5 bytes, then come height and
    // width, high byte first: 300 is stored as 01 2C. The bound keeps the last byte written, at +
    // 8, inside the file.
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xC0 && jpeg[at + 1] <= 0xC2) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    throw std::logic_error("no frame header in the JPEG fixture");
}

namespace {

// The CRC-32 that PNG uses, worked bit by bit. The value is inverted on the way in and out, so a
// result can be passed back as crc to go on with more data; no data at all gives 0.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutChunk(Bytes& out, const char* type, const Bytes& data)
{
    // The length counts the data alone, while the checksum covers the type and the data. An empty
    // chunk therefore takes 12 bytes: length 0, type and checksum.
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBig32(out, Crc32(typed.data(), typed.size()));
}

}  // namespace

namespace {

int PngChannels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    // Greyscale and palette pictures have one sample a pixel.
    default: return 1;
    }
}

// libpng hands over its output in pieces; the pointer is the Bytes given to png_set_write_fn.
void AppendToBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// With no flush function given, libpng may fall back on one that takes the io pointer for a FILE,
// so an empty one is supplied.
void FlushNothing(png_structp) {}

}  // namespace

Bytes WritePng(const PngLayout& layout)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!png || !info)
        throw std::runtime_error("libpng could not start");
    // Rows are built before libpng is called, so nothing with a destructor
    // is skipped if it fails.
    const int channels = PngChannels(layout.colourType);
    const int sampleBytes = layout.bitDepth == 16 ? 2 : 1;
    std::vector<Bytes> rows(static_cast<std::size_t>(layout.height));
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            // Must hold at least as many samples as the colour type has channels, since the loop
            // below indexes it unchecked.
            const std::vector<std::uint16_t> samples = layout.samplesAt(x, y);
            for (int c = 0; c < channels; ++c) {
                // PNG stores 16-bit samples high byte first: 0x1234 goes in as 12 34.
                if (sampleBytes == 2)
                    rows[static_cast<std::size_t>(y)].push_back(static_cast<std::uint8_t>(samples[static_cast<std::size_t>(c)] >> 8));
                rows[static_cast<std::size_t>(y)].push_back(static_cast<std::uint8_t>(samples[static_cast<std::size_t>(c)]));
            }
        }
    }
    // These point into the rows' own storage, so the rows must stay unchanged until png_write_png
    // is done.
    std::vector<png_bytep> rowPointers;
    for (Bytes& row : rows)
        rowPointers.push_back(row.data());
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    for (TColor colour : layout.palette) {
        palette.push_back({Red(colour), Green(colour), Blue(colour)});
        paletteAlpha.push_back(static_cast<png_byte>(colour >> 24));
    }
    png_color_16 key{};
    if (layout.colourKey.size() == 1)
        key.gray = layout.colourKey[0];
    else if (layout.colourKey.size() == 3) {
        key.red = layout.colourKey[0];
        key.green = layout.colourKey[1];
        key.blue = layout.colourKey[2];
    }
    Bytes out;
    // libpng reports an error by jumping back here, where setjmp then returns nonzero. The write
    // struct is released by hand before the throw, as no destructor does it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, AppendToBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
                 layout.bitDepth, layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // The tRNS chunk has two forms: an alpha for each palette entry, here taken from the top byte
    // of the colour, or below a single colour to be treated as transparent.
    if (layout.paletteAlpha)
        png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
    if (!layout.colourKey.empty())
        png_set_tRNS(png, info, nullptr, 0, &key);
    // The same full rows serve an interlaced picture; libpng picks the pixels of the seven passes
    // itself.
    png_set_rows(png, info, rowPointers.data());
    // Samples narrower than a byte are given one a byte; libpng packs them.
    png_write_png(png, info, layout.bitDepth < 8 ? PNG_TRANSFORM_PACKING : PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes MakePng(int width, int height, const std::function<std::uint32_t(int x, int y)>& rgbaAt)
{
    Bytes raw;
    // Each row becomes 1 + 4 * width bytes, with red from the lowest byte of the pixel and alpha
    // from the highest.
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = rgbaAt(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                raw.push_back(static_cast<std::uint8_t>(p >> shift));
        }
    }
    // A zlib stream of stored blocks.
    Bytes z{0x78, 0x01};
    std::size_t at = 0;
    // A stored block holds at most 65535 bytes, so 100 rows of 200 pixels, 80100 bytes, make
    // blocks of 65535 and 14565. Each has a byte that is 1 on the last block, then its length and
    // the inverted length, low byte first. Testing at the end gives even empty data its one final
    // block.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 0xFFFF);
        z.push_back(at + length == raw.size() ? 1 : 0);
        Put16(z, static_cast<std::uint32_t>(length));
        Put16(z, static_cast<std::uint32_t>(~length & 0xFFFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    // The Adler-32 checksum that ends a zlib stream, taken over the raw bytes and not the blocks.
    // It is stored high byte first, unlike the block lengths.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, b << 16 | a);

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, not interlaced
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    return png;
}

// The array reference lets only a four-letter literal compile, which is exactly what PutChunk
// reads.
Bytes PngChunk(const char (&type)[5], const Bytes& data)
{
    Bytes chunk;
    PutChunk(chunk, type, data);
    return chunk;
}

// Compresses row by row, so the raw picture is not held in memory as a whole. rowAt gives a row
// already packed for the colour type and bit depth, without the filter byte, and nothing checks
// its length. extra is complete chunks, such as those from PngChunk, and goes before the picture
// data, where a palette has to stand.
Bytes DeflatedPng(int width, int height, int colourType, int bitDepth, const std::function<Bytes(int y)>& rowAt,
                  const Bytes& extra, int level)
{
    Bytes header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
    // Zeroed so that zlib uses its own default allocator.
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK)
        throw std::runtime_error("zlib could not start");
    Bytes data;
    std::array<std::uint8_t, 1 << 16> out;
    for (int y = 0; y < height; ++y) {
        Bytes row = rowAt(y);
        row.insert(row.begin(), 0);  // no filter
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        // Only the last row asks zlib to finish; until then it may hold data back to compress it
        // together with later rows.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means zlib may have more to give, so the call is repeated; room
        // left over means the row is used up.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            data.insert(data.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    png.insert(png.end(), extra.begin(), extra.end());
    PutChunk(png, "IDAT", data);
    PutChunk(png, "IEND", {});
    return png;
}

namespace {

Bytes IconDib(const IconImage& image)
{
    Bytes dib;
    const int bits = image.bitCount;
    Put32(dib, 40);
    Put32(dib, static_cast<std::uint32_t>(image.width));
    // An icon states twice its height, for the colour rows and the mask rows together: a 32-pixel
    // image says 64. This is so even when withMask is off.
    Put32(dib, static_cast<std::uint32_t>(image.height * 2));
    Put16(dib, 1);
    Put16(dib, static_cast<std::uint32_t>(bits));
    Put32(dib, 0);  // uncompressed
    Put32(dib, 0);
    Put32(dib, 0);
    Put32(dib, 0);
    Put32(dib, static_cast<std::uint32_t>(image.palette.size()));
    Put32(dib, 0);
    for (TColor c : image.palette) {
        dib.push_back(Blue(c));
        dib.push_back(Green(c));
        dib.push_back(Red(c));
        dib.push_back(0);
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) /
    // 32 * 4 = 16 bytes.
    const std::size_t stride = (static_cast<std::size_t>(image.width) * bits + 31) / 32 * 4;
    // A positive height means that the bottom row comes first.
    for (int y = image.height - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixelAt(x, y);
            const std::size_t bit = static_cast<std::size_t>(x) * bits;
            switch (bits) {
            case 1:
            case 4:
            // The leftmost pixel takes the highest bits: with 4 bits, pixel 0 is shifted by 4 and
            // pixel 1 by 0. The value is not masked, so one wider than the bit count would spill
            // into its neighbours.
            case 8: row[bit / 8] |= static_cast<std::uint8_t>(p << (8 - bits - bit % 8)); break;
            case 16: Set16(row, bit / 8, p); break;
            case 24:
            case 32:
                // The pixel is in TColor order, but the file wants blue first.
                row[bit / 8] = Blue(p);
                row[bit / 8 + 1] = Green(p);
                row[bit / 8 + 2] = Red(p);
                if (bits == 32)
                    row[bit / 8 + 3] = static_cast<std::uint8_t>(p >> 24);
                break;
            }
        }
        dib.insert(dib.end(), row.begin(), row.end());
    }
    if (image.withMask) {
        // The mask has one bit a pixel and its own padding, so 33 pixels take 8 bytes. A set bit
        // means transparent; without maskedAt the mask is all zero. Pixel 10 is bit 0x20 of byte
        // 1.
        const std::size_t maskStride = (static_cast<std::size_t>(image.width) + 31) / 32 * 4;
        for (int y = image.height - 1; y >= 0; --y) {
            Bytes row(maskStride, 0);
            for (int x = 0; x < image.width; ++x) {
                if (image.maskedAt && image.maskedAt(x, y))
                    row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            dib.insert(dib.end(), row.begin(), row.end());
        }
    }
    return dib;
}

}  // namespace

Bytes MakeIcon(const std::vector<IconImage>& images)
{
    Bytes file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, static_cast<std::uint32_t>(images.size()));
    std::vector<Bytes> data;
    // The pictures follow the 6-byte header and the 16-byte directory entries, so with two images
    // the first one starts at 38.
    std::size_t offset = 6 + 16 * images.size();
    for (const IconImage& image : images) {
        data.push_back(image.png.empty() ? IconDib(image) : image.png);
        // One byte cannot hold 256, and the format writes it as 0, which the & 0xFF gives. A value
        // in directoryWidth or directoryHeight goes in unchanged, even if it contradicts the
        // picture.
        file.push_back(image.directoryWidth.value_or(static_cast<std::uint8_t>(image.width & 0xFF)));
        file.push_back(image.directoryHeight.value_or(static_cast<std::uint8_t>(image.height & 0xFF)));
        file.push_back(image.png.empty() && image.bitCount <= 8 ? static_cast<std::uint8_t>(image.palette.size()) : 0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, image.png.empty() ? static_cast<std::uint32_t>(image.bitCount) : 32);
        Put32(file, static_cast<std::uint32_t>(data.back().size()));
        Put32(file, static_cast<std::uint32_t>(offset));
        offset += data.back().size();
    }
    // Must keep the order of the directory, since the offsets were added up in it.
    for (const Bytes& bytes : data)
        file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

namespace {
constexpr std::uint32_t kEmfHeaderBytes = 108;
}

EmfWriter::EmfWriter(Rect bounds, Rect frame, std::int32_t devicePixelsX, std::int32_t devicePixelsY,
                     std::int32_t deviceMillimetresX, std::int32_t deviceMillimetresY)
{
    // Writes exactly kEmfHeaderBytes bytes, field by field in the fixed order. Finish relies on
    // this, as it puts the totals at bytes 48 and 52.
    Put32(bytes_, 1);
    Put32(bytes_, kEmfHeaderBytes);
    for (const Rect& r : {bounds, frame}) {
        Put32(bytes_, static_cast<std::uint32_t>(r.left));
        Put32(bytes_, static_cast<std::uint32_t>(r.top));
        Put32(bytes_, static_cast<std::uint32_t>(r.right));
        Put32(bytes_, static_cast<std::uint32_t>(r.bottom));
    }
    Put32(bytes_, 0x464D4520);  // " EMF"
    Put32(bytes_, 0x10000);
    Put32(bytes_, 0);  // bytes, filled in by Finish
    Put32(bytes_, 0);  // records, likewise
    Put16(bytes_, 16); // handles
    Put16(bytes_, 0);
    Put32(bytes_, 0);  // no description
    Put32(bytes_, 0);
    Put32(bytes_, 0);  // no palette
    Put32(bytes_, static_cast<std::uint32_t>(devicePixelsX));
    Put32(bytes_, static_cast<std::uint32_t>(devicePixelsY));
    Put32(bytes_, static_cast<std::uint32_t>(deviceMillimetresX));
    Put32(bytes_, static_cast<std::uint32_t>(deviceMillimetresY));
    Put32(bytes_, 0);  // no pixel format
    Put32(bytes_, 0);
    Put32(bytes_, 0);  // no OpenGL
    // The device size once more, in micrometres: 320 mm becomes 320000.
    Put32(bytes_, static_cast<std::uint32_t>(deviceMillimetresX * 1000));
    Put32(bytes_, static_cast<std::uint32_t>(deviceMillimetresY * 1000));
}

EmfWriter& EmfWriter::Record(std::uint32_t type, std::initializer_list<std::uint32_t> words)
{
    return Record(type, std::vector<std::uint32_t>(words));
}

EmfWriter& EmfWriter::Record(std::uint32_t type, const std::vector<std::uint32_t>& words)
{
    Put32(bytes_, type);
    // The size counts the type and the size field too, so 3 words make a record of 20 bytes.
    Put32(bytes_, static_cast<std::uint32_t>(8 + 4 * words.size()));
    for (std::uint32_t word : words)
        Put32(bytes_, word);
    ++records_;
    return *this;
}

Bytes EmfWriter::Finish()
{
    // The end record goes in before the totals are taken, because both include it. A second call
    // would append another one.
    Record(14, {0, 16, 20});  // end of file: no palette
    Set32(bytes_, 48, static_cast<std::uint32_t>(bytes_.size()));
    Set32(bytes_, 52, records_);
    return bytes_;
}

WmfWriter::WmfWriter(std::optional<PlaceableHeader> placeable, std::uint16_t objectSlots)
{
    if (placeable) {
        Put32(bytes_, 0x9AC6CDD7);
        Put16(bytes_, 0);
        Put16(bytes_, static_cast<std::uint16_t>(placeable->left));
        Put16(bytes_, static_cast<std::uint16_t>(placeable->top));
        Put16(bytes_, static_cast<std::uint16_t>(placeable->right));
        Put16(bytes_, static_cast<std::uint16_t>(placeable->bottom));
        Put16(bytes_, placeable->unitsPerInch);
        Put32(bytes_, 0);
        // The checksum is the exclusive or of the ten 16-bit words before it. Reading from index 0
        // works because the placeable header is the first thing written.
        std::uint16_t checksum = 0;
        for (std::size_t i = 0; i < 20; i += 2)
            checksum ^= static_cast<std::uint16_t>(bytes_[i] | bytes_[i + 1] << 8);
        Put16(bytes_, checksum);
    }
    // 22 after a placeable header, otherwise 0; Finish finds its two fields relative to it.
    headerAt_ = bytes_.size();
    Put16(bytes_, 1);       // in memory
    Put16(bytes_, 9);       // header words
    Put16(bytes_, 0x0300);  // version
    Put32(bytes_, 0);       // words in the file, filled in by Finish
    Put16(bytes_, objectSlots);
    Put32(bytes_, 0);       // largest record, likewise
    Put16(bytes_, 0);
}

WmfWriter& WmfWriter::Record(std::uint16_t function, std::initializer_list<std::uint16_t> words)
{
    return Record(function, std::vector<std::uint16_t>(words));
}

WmfWriter& WmfWriter::Record(std::uint16_t function, const std::vector<std::uint16_t>& words)
{
    // In 16-bit words: two for the size itself, one for the function, then the parameters.
    const auto size = static_cast<std::uint32_t>(3 + words.size());
    Put32(bytes_, size);
    Put16(bytes_, function);
    for (std::uint16_t word : words)
        Put16(bytes_, word);
    largestRecord_ = std::max(largestRecord_, size);
    return *this;
}

Bytes WmfWriter::Finish()
{
    Record(0, {});
    // The placeable header is not counted. A file without drawing records has 18 header bytes and
    // a 6-byte end record, so it states 12 words.
    Set32(bytes_, headerAt_ + 6, static_cast<std::uint32_t>((bytes_.size() - headerAt_) / 2));
    Set32(bytes_, headerAt_ + 12, largestRecord_);
    return bytes_;
}

}  // namespace tamarell::tools

namespace tamarell::tools {

Bytes MakeWebp(int width, int height, const std::function<std::uint32_t(int x, int y)>& rgbaAt,
               const WebpOptions& options)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = rgbaAt(x, y);
            for (int shift : {0, 8, 16, 24})
                rgba.push_back(static_cast<std::uint8_t>(pixel >> shift));
        }
    }
    std::uint8_t* output = nullptr;
    // Both encoders allocate the output themselves and return 0 on failure. The quality counts
    // only for the lossy one.
    const std::size_t size =
        options.lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output)
                         : WebPEncodeRGBA(rgba.data(), width, height, width * 4, options.quality, &output);
    if (size == 0)
        throw std::runtime_error("libwebp could not encode the picture");
    // Copied first, because the buffer belongs to libwebp and has to go back through WebPFree.
    Bytes file(output, output + size);
    WebPFree(output);
    return file;
}

Bytes WithWebpSize(Bytes webp, int width, int height)
{
    // "RIFF", its size, "WEBP", "VP8L", the chunk's size, the signature
    // byte 0x2F, then 14 bits of width - 1 and 14 of height - 1 from bit 0.
    constexpr std::size_t kSizeAt = 21;
    // Byte 15 is the last letter of the chunk name and tells lossless files from the other kinds.
    if (webp.size() < kSizeAt + 4 || webp[15] != 'L' || webp[20] != 0x2F)
        throw std::runtime_error("not a lossless WebP file");
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(webp[kSizeAt + i]) << (8 * i);
    // The mask keeps the top 4 bits, the alpha flag and version, and clears the 28 size bits. 256
    // x 100 becomes 255 | 99 << 14 = 0x18C0FF. Width and height must be 1 to 16384 to fit their
    // fields.
    bits = (bits & ~0x0FFFFFFFu) | static_cast<std::uint32_t>(width - 1) | static_cast<std::uint32_t>(height - 1) << 14;
    for (std::size_t i = 0; i < 4; ++i)
        webp[kSizeAt + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return webp;
}

}  // namespace tamarell::tools

namespace tamarell::tools {
namespace {

int AppendGifBytes(GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    // giflib takes any other number than count as a failed write.
    return count;
}

}  // namespace

Bytes WriteGif(const GifLayout& layout)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
    if (!gif)
        throw std::runtime_error("giflib could not start a file");
    std::vector<GifColorType> colours;
    for (TColor c : layout.palette)
        colours.push_back({static_cast<GifByteType>(c & 0xFF), static_cast<GifByteType>(c >> 8 & 0xFF),
                           static_cast<GifByteType>(c >> 16 & 0xFF)});
    const int count = static_cast<int>(colours.size());
    // giflib makes a colour map only for a power of two, so the palette needs 2, 4, 8 and so on up
    // to 256 entries.
    ColorMapObject* palette = GifMakeMapObject(count, colours.data());
    const int frameWidth = layout.frameWidth ? layout.frameWidth : layout.width;
    const int frameHeight = layout.frameHeight ? layout.frameHeight : layout.height;
    // The palette goes either here, for the whole file, or with each frame. From here on ok
    // gathers failures instead of throwing, so that the clean-up at the end is reached.
    bool ok = EGifPutScreenDesc(gif, layout.width, layout.height, 8, 0, layout.localPalette ? nullptr : palette) != GIF_ERROR;
    for (int f = 0; ok && f < layout.frames; ++f) {
        // A negative index means no transparency. The block applies only to the image after it, so
        // it is repeated for each frame: flag 1 for a transparent index, no delay, then the index.
        if (layout.transparent >= 0) {
            const GifByteType control[4] = {0x01, 0, 0, static_cast<GifByteType>(layout.transparent)};
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
        }
        ok = ok && EGifPutImageDesc(gif, layout.left, layout.top, frameWidth, frameHeight, layout.interlaced,
                                    layout.localPalette ? palette : nullptr) != GIF_ERROR;
        std::vector<int> rows;
        // giflib writes lines in the order given, so interlacing has to be done here. Ten rows go
        // out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        if (layout.interlaced) {
            for (auto [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
                for (int y = start; y < frameHeight; y += step)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < frameHeight; ++y)
                rows.push_back(y);
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(frameWidth));
        for (int y : rows) {
            for (int x = 0; x < frameWidth; ++x)
                line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(layout.indexAt(f, x, y));
            ok = ok && EGifPutLine(gif, line.data(), frameWidth) != GIF_ERROR;
        }
    }
    // The close stands before && ok so that it runs after a failure as well. It also writes the
    // end of the file, so out is complete only now.
    ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    // giflib works with copies of the map, so this one is still ours to free.
    GifFreeMapObject(palette);
    if (!ok)
        throw std::runtime_error("giflib could not write the file");
    return out;
}

}  // namespace tamarell::tools
