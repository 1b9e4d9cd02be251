// The TIFF and HEIF writers of tools/PictureWriters.h.
#include "tools/PictureWriters.h"

#include <libheif/heif.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tamarell::tools {
namespace {

// A file in memory that libtiff writes, seeks in and reads back.
struct MemoryFile {
    Bytes bytes;
    // May lie past the end of `bytes` after a seek; reads then give nothing and the next write
    // fills the gap.
    std::uint64_t at = 0;
};

// Gives fewer bytes than asked for near the end and 0 at or past it. That test comes first because
// the unsigned subtraction below would wrap if `at` were beyond the size.
tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->at >= file->bytes.size())
        return 0;
    const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file->bytes.size() - file->at);
    std::memcpy(buffer, file->bytes.data() + file->at, count);
    file->at += count;
    return static_cast<tmsize_t>(count);
}
// Overwrites in place and grows the file only when the write passes its end. With 8 bytes stored
// and `at` 12, writing 4 makes 16 bytes, of which 8 to 11 are zero.
tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t end = file->at + static_cast<std::uint64_t>(size);
    if (file->bytes.size() < end)
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->at, buffer, static_cast<std::size_t>(size));
    file->at = end;
    return size;
}
// A backward seek arrives as a huge unsigned offset, and the wrapping sum still lands right: base
// 10 with an offset of -4 gives 6. Seeking past the end is allowed and does not grow the file.
toff_t MemorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
    file->at = base + offset;
    return file->at;
}
// Nothing to release: the MemoryFile belongs to WriteTiff, which still reads its bytes after the
// handle is closed.
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Returning 0 tells libtiff that the file cannot be mapped, so it reads through MemoryRead
// instead.
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

// Adding 127 before the division rounds to the nearest value: 201 at alpha 128 is 25728 / 255 =
// 100.9 and gives 101, where plain division would give 100.
std::uint8_t Premultiplied(std::uint32_t sample, std::uint32_t alpha)
{
    return static_cast<std::uint8_t>((sample * alpha + 127) / 255);
}

// A pixel's stored samples, each widened to 16 bits when the file has 16.
std::vector<std::uint16_t> Samples(const TiffLayout& layout, int x, int y)
{
    // An index is stored as it is; multiplying or widening it would point at another palette
    // entry.
    if (layout.colour == TiffLayout::Colour::Palette)
        return {static_cast<std::uint16_t>(layout.indexAt(x, y))};
    const std::uint32_t rgba = layout.rgbaAt(x, y);
    const std::uint32_t alpha = rgba >> 24;
    std::vector<std::uint32_t> colour = {rgba & 0xFF};
    if (layout.colour == TiffLayout::Colour::Rgb)
        colour = {rgba & 0xFF, rgba >> 8 & 0xFF, rgba >> 16 & 0xFF};
    std::vector<std::uint16_t> samples;
    // Premultiplying works on 8-bit values, so it has to come before the widening to 16 bits
    // below.
    for (std::uint32_t c : colour)
        samples.push_back(layout.alpha == TiffLayout::Alpha::Premultiplied ? Premultiplied(c, alpha)
                                                                           : static_cast<std::uint16_t>(c));
    if (layout.alpha != TiffLayout::Alpha::None)
        samples.push_back(static_cast<std::uint16_t>(alpha));
    if (layout.bits == 16) {
        // Multiplying by 257 repeats the byte, so the full range maps exactly: 0xAB becomes 0xABAB
        // and 255 becomes 65535.
        for (std::uint16_t& sample : samples)
            sample = static_cast<std::uint16_t>(sample * 257);
    }
    return samples;
}

}  // namespace

Bytes WriteTiff(const TiffLayout& layout)
{
    MemoryFile file;
    TIFF* tiff = TIFFClientOpen("fixture.tif", "w", &file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                                MemorySize, MemoryMap, MemoryUnmap);
    if (!tiff)
        throw std::runtime_error("libtiff could not start a file");
    const int colourSamples = layout.colour == TiffLayout::Colour::Rgb ? 3 : 1;
    const int samples = colourSamples + (layout.alpha != TiffLayout::Alpha::None ? 1 : 0);
    // TIFFSetField is variadic, so the casts must give the types libtiff expects for each tag. The
    // order matters too: libtiff checks the extra samples against the samples per pixel, and sizes
    // the colour map from the bits per sample. All tags must be set before the first pixels are
    // written.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(layout.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(layout.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(layout.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samples));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(layout.compression));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 layout.colour == TiffLayout::Colour::Rgb    ? PHOTOMETRIC_RGB
                 : layout.colour == TiffLayout::Colour::Grey ? PHOTOMETRIC_MINISBLACK
                                                             : PHOTOMETRIC_PALETTE);
    // Declares the last sample as alpha and says whether the colours were multiplied by it, which
    // has to agree with what Samples stores.
    if (layout.alpha != TiffLayout::Alpha::None) {
        const std::uint16_t extra =
            layout.alpha == TiffLayout::Alpha::Straight ? EXTRASAMPLE_UNASSALPHA : EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!layout.iccProfile.empty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(layout.iccProfile.size()),
                     layout.iccProfile.data());
    if (layout.orientation != 0)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(layout.orientation));
    if (layout.colour == TiffLayout::Colour::Palette) {
        // libtiff reads this many values from each of the three arrays, whatever the palette's
        // length: 16 for 4 bits, 256 for 8. Missing colours therefore stay black and surplus ones
        // are dropped.
        const std::size_t entries = std::size_t{1} << layout.bits;
        std::vector<std::uint16_t> red(entries), green(entries), blue(entries);
        for (std::size_t i = 0; i < layout.palette.size() && i < entries; ++i) {
            // Colour map entries are 16 bits wide even for 8-bit indexes, hence the same widening
            // by 257 as in Samples.
            red[i] = static_cast<std::uint16_t>((layout.palette[i] & 0xFF) * 257);
            green[i] = static_cast<std::uint16_t>((layout.palette[i] >> 8 & 0xFF) * 257);
            blue[i] = static_cast<std::uint16_t>((layout.palette[i] >> 16 & 0xFF) * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }

    // One row of packed samples: whole bytes or, for 4-bit indexes, nibbles.
    auto packRow = [&](int y, int from, int count) {
        Bytes row;
        // The index waiting to become a high nibble, or -1 when none waits. Indexes 3, 10 and 5
        // become the bytes 0x3A and 0x50.
        int nibble = -1;
        for (int x = from; x < from + count; ++x) {
            // A tile may reach past the right or bottom edge. Those places get zero samples, so
            // the layout's callbacks are only asked for pixels inside the picture.
            const std::vector<std::uint16_t> pixel = x < layout.width && y < layout.height
                                                         ? Samples(layout, x, y)
                                                         : std::vector<std::uint16_t>(static_cast<std::size_t>(samples));
            for (std::uint16_t sample : pixel) {
                if (layout.bits == 16) {
                    row.resize(row.size() + 2);
                    std::memcpy(row.data() + row.size() - 2, &sample, 2);  // libtiff swaps to the file's order
                } else if (layout.bits == 4) {
                    if (nibble < 0) {
                        nibble = sample & 0x0F;
                    } else {
                        row.push_back(static_cast<std::uint8_t>(nibble << 4 | (sample & 0x0F)));
                        nibble = -1;
                    }
                } else {
                    row.push_back(static_cast<std::uint8_t>(sample));
                }
            }
        }
        // An odd number of indexes leaves half a byte; it is padded with zero because each TIFF
        // row starts on a whole byte.
        if (nibble >= 0)
            row.push_back(static_cast<std::uint8_t>(nibble << 4));
        return row;
    };

    bool written = true;
    if (layout.tiled) {
        constexpr int kTile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(kTile));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(kTile));
        // Tiles are always full size, even at the edges: a picture 20 wide and 10 high takes two,
        // at left 0 and 16, and the second has only 4 columns and 10 rows of real pixels.
        for (int top = 0; top < layout.height; top += kTile) {
            for (int left = 0; left < layout.width; left += kTile) {
                Bytes tile;
                for (int y = top; y < top + kTile; ++y) {
                    const Bytes row = packRow(y, left, kTile);
                    tile.insert(tile.end(), row.begin(), row.end());
                }
                // libtiff finds the tile from the pixel position of its corner. After a failure
                // `written` stays false and no further tile is written.
                written = written && TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(left),
                                                   static_cast<std::uint32_t>(top), 0, 0) >= 0;
            }
        }
    } else {
        // Two rows a strip makes even small pictures span several strips: 5 rows take 3, the last
        // with a single row.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(2));
        for (int y = 0; y < layout.height; ++y) {
            Bytes row = packRow(y, 0, layout.width);
            written = written && TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) >= 0;
        }
    }
    // Closing writes out what libtiff still holds, the directory included, so `file.bytes` is
    // complete only after this. It comes before the throw so that a failed write frees the handle
    // as well.
    TIFFClose(tiff);
    if (!written)
        throw std::runtime_error("libtiff could not write the picture");
    return file.bytes;
}

Bytes WithTiffSize(Bytes tiff, std::uint32_t width, std::uint32_t height)
{
    // Both helpers go through at(), so an offset beyond the file throws std::out_of_range rather
    // than touching other memory.
    auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(tiff.at(at) | tiff.at(at + 1) << 8); };
    auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            tiff.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    };
    if (tiff.size() < 8 || tiff[0] != 'I')
        throw std::runtime_error("not a little-endian TIFF file");
    // Bytes 4 to 7 of the header hold the first directory's offset, low half first.
    const std::size_t directory = u16(4) | u16(6) << 16;
    const std::uint32_t entries = u16(directory);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries: tag, type, count and value.
        // With the directory at 8, the entries start at 10, 22, 34 and so on.
        const std::size_t entry = directory + 2 + i * 12;
        const std::uint32_t tag = u16(entry);
        if (tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH) {
            // The type and count are rewritten along with the value, because an entry stored as
            // SHORT could not claim more than 65535. One LONG fits in the entry itself, so nothing
            // moves and the pixel data stays as it was.
            put(entry + 2, TIFF_LONG, 2);
            put(entry + 4, 1, 4);
            put(entry + 8, tag == TIFFTAG_IMAGEWIDTH ? width : height, 4);
        }
    }
    return tiff;
}

namespace {

// These deleters let unique_ptr free libheif's objects when a Check throws halfway through
// MakeHeif.
struct HeifContextFreer {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifEncoderReleaser {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct HeifImageReleaser {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

// Turns libheif's returned errors into exceptions, so MakeHeif can run its steps in a straight
// line.
void Check(heif_error error)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string("libheif: ") + error.message);
}

// libheif hands over the finished file here; `userdata` is the pointer given to
// heif_context_write. The message is a string literal, so it stays valid after the return.
heif_error Append(heif_context*, const void* data, size_t size, void* userdata)
{
    auto* bytes = static_cast<Bytes*>(userdata);
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

Bytes MakeHeif(int width, int height, const std::function<std::uint32_t(int x, int y)>& rgbaAt,
               const HeifOptions& options)
{
    const std::unique_ptr<heif_context, HeifContextFreer> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    Check(heif_context_get_encoder_for_format(context.get(), options.avif ? heif_compression_AV1 : heif_compression_HEVC,
                                              &rawEncoder));
    // Ownership is taken only after the Check: if libheif has no encoder for the format, that
    // throws and there is nothing to release.
    const std::unique_ptr<heif_encoder, HeifEncoderReleaser> encoder(rawEncoder);
    Check(heif_encoder_set_lossy_quality(encoder.get(), options.quality));
    // One thread, so that the same picture always makes the same bytes.
    heif_encoder_set_parameter(encoder.get(), "threads", "1");

    heif_image* rawImage = nullptr;
    Check(heif_image_create(width, height, heif_colorspace_RGB,
                            options.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage));
    const std::unique_ptr<heif_image, HeifImageReleaser> image(rawImage);
    Check(heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8));
    // The length of a row in bytes, which may exceed width * channels because libheif can pad
    // rows, so row y starts at y * stride.
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int channels = options.alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red is in the low byte, so shifting by 8 a channel gives the interleaved order:
            // 0x80FF4020 is stored as 20 40 FF 80. Without alpha the loop stops before the top
            // byte.
            const std::uint32_t pixel = rgbaAt(x, y);
            for (int c = 0; c < channels; ++c)
                plane[y * stride + x * channels + c] = static_cast<std::uint8_t>(pixel >> (8 * c));
        }
    }

    heif_encoding_options* encoding = heif_encoding_options_alloc();
    // heif_orientation uses the EXIF numbers, so a cast is enough. The pixels above are stored
    // unturned.
    encoding->image_orientation = static_cast<heif_orientation>(options.orientation);
    const heif_error encoded = heif_context_encode_image(context.get(), image.get(), encoder.get(), encoding, nullptr);
    // Freed before the result is checked, since this plain pointer would leak if Check threw
    // first.
    heif_encoding_options_free(encoding);
    Check(encoded);

    Bytes file;
    // The 1 is the version of libheif's writer structure, which has just this one callback.
    heif_writer writer{1, Append};
    Check(heif_context_write(context.get(), &writer, &file));
    return file;
}

}  // namespace tamarell::tools
