/*
 * Turns the primary image of a HEIF container into 8-bit straight-alpha pixels, or reads just its
 * ICC profile. A small box walker counts the file's items without libheif, so both entry points
 * can refuse an overlong list before a context parses the file. From there control runs context,
 * primary image handle, then profile or decoded image, with each libheif object owned by a
 * unique_ptr as soon as it is obtained. The library's functions are looked up on first use, so
 * OpenLibheif must run before any heif_ call. The context reads the caller's bytes in place, so
 * they must outlive it.
 */
#include "pictures/HeifDecoder.h"

#include "files/Exception.h"
#include "pictures/PictureLibrary.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace tamarell {
namespace {

// libheif's functions that the decoder calls.
#define TAMARELL_HEIF_FUNCTIONS(X) \
    X(heif_context_alloc) \
    X(heif_context_free) \
    X(heif_context_get_primary_image_handle) \
    X(heif_context_read_from_memory_without_copy) \
    X(heif_decode_image) \
    X(heif_decoding_options_alloc) \
    X(heif_decoding_options_free) \
    X(heif_image_get_bits_per_pixel_range) \
    X(heif_image_get_height) \
    X(heif_image_get_plane_readonly) \
    X(heif_image_get_width) \
    X(heif_image_handle_get_color_profile_type) \
    X(heif_image_handle_get_height) \
    X(heif_image_handle_get_ispe_height) \
    X(heif_image_handle_get_ispe_width) \
    X(heif_image_handle_get_raw_color_profile) \
    X(heif_image_handle_get_raw_color_profile_size) \
    X(heif_image_handle_get_width) \
    X(heif_image_handle_release) \
    X(heif_image_is_premultiplied_alpha) \
    X(heif_image_release)
// The list is expanded twice, here and in OpenLibheif, so a newly used libheif function needs only
// an entry in it.
TAMARELL_HEIF_FUNCTIONS(TAMARELL_LIBRARY_POINTER)

// Opens libheif on the first picture that needs it (PictureLibrary.h).
void OpenLibheif(std::string_view kind)
{
    // A function-local static runs its initialiser once, even with several threads; if it throws,
    // the next call tries again. Only the kind of the call that runs it reaches
    // OpenPictureLibrary.
    static const bool opened = [&] {
        const OpenedLibrary library = OpenPictureLibrary(kHeifLibrary, std::string(kind) + " pictures");
        TAMARELL_HEIF_FUNCTIONS(TAMARELL_LIBRARY_FIND)
        return true;
    }();
    (void)opened;
}

// An ISO media box: its type and where its content lies in the file.
struct Box {
    // Both members are views into the bytes that were searched, so a Box must not outlive them.
    std::string_view type;
    std::span<const std::uint8_t> content;
};

// Reads a big-endian number. The caller must have checked that four bytes lie at `at`. Each high
// byte is widened first, because shifting a promoted int by 24 could run into its sign bit.
std::uint32_t Big32(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The first box of `type` among the boxes that fill `bytes`; none when it is
// missing or a box's size does not fit.
std::optional<Box> FindBox(std::span<const std::uint8_t> bytes, std::string_view type)
{
    std::size_t at = 0;
    // `at` never passes the end, since a box's size is checked before it is added, so this
    // subtraction cannot wrap. Fewer than 8 bytes left cannot hold a header and end the search.
    while (bytes.size() - at >= 8) {
        std::uint64_t size = Big32(bytes, at);
        std::size_t header = 8;
        // Size 1 means that the real size follows the type as 64 bits, which makes the header 16
        // bytes long.
        if (size == 1) {
            if (bytes.size() - at < 16)
                return std::nullopt;
            size = static_cast<std::uint64_t>(Big32(bytes, at + 8)) << 32 | Big32(bytes, at + 12);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;  // to the end of the file
        }
        // A size below its own header would wrap the content length below. It would also let a box
        // advance by less than its header.
        if (size < header || size > bytes.size() - at)
            return std::nullopt;
        const std::string_view boxType(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (boxType == type)
            return Box{boxType, bytes.subspan(at + header, static_cast<std::size_t>(size) - header)};
        // For example, a 24-byte box at 0 that does not match moves the search to the header at
        // 24.
        at += static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

// How many items the file's `meta` box lists in its `iinf` box; 0 when it
// cannot be told, which leaves the file to libheif.
std::uint32_t ItemCount(std::span<const std::uint8_t> file)
{
    const std::optional<Box> meta = FindBox(file, "meta");
    if (!meta || meta->content.size() < 4)
        return 0;
    // `iinf` is looked for only directly inside `meta`, not in deeper boxes.
    const std::optional<Box> iinf = FindBox(meta->content.subspan(4), "iinf");  // after its version and flags
    if (!iinf || iinf->content.size() < 6)
        return 0;
    // Version 0 stores the count in 16 bits after the four bytes of version and flags: 01 2C gives
    // 300. Other versions are read as 32 bits and so need 8 bytes of content.
    if (iinf->content[0] == 0)
        return static_cast<std::uint32_t>(iinf->content[4]) << 8 | iinf->content[5];
    return iinf->content.size() >= 8 ? Big32(iinf->content, 4) : 0;
}

// unique_ptr calls these deleters only for a non-null pointer, so an allocation that failed needs
// no case here.
struct ContextFreer {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleReleaser {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageReleaser {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFreer {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// Divides the alpha back out, rounding to nearest: sample 64 at alpha 128 gives (16320 + 64) / 128
// = 128. A sample above its alpha would exceed 255 and is capped. Alpha must not be 0; the caller
// handles that case.
std::uint8_t Unpremultiplied(std::uint32_t sample, std::uint32_t alpha)
{
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sample * 255 + alpha / 2) / alpha));
}

// The image's ICC profile (its colr box of type prof or rICC), or nothing.
std::vector<std::uint8_t> IccProfileOf(heif_image_handle* handle)
{
    // Other types, such as colour described by nclx numbers, carry no ICC bytes and give an empty
    // result.
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
    if (profile.empty() || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
        return {};
    return profile;
}

}  // namespace

// Follows DecodeHeif's route as far as the primary image handle and stops before any pixels are
// decoded. Too many items or a failed libheif call gives an empty profile, where DecodeHeif
// throws.
std::vector<std::uint8_t> HeifColourProfile(std::span<const std::uint8_t> file)
{
    if (ItemCount(file) > kMaxHeifItems)
        return {};
    OpenLibheif("HEIC");  // decoded already: libheif is open
    std::unique_ptr<heif_context, ContextFreer> context(heif_context_alloc());
    if (!context ||
        heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code !=
            heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return {};
    const std::unique_ptr<heif_image_handle, HandleReleaser> handle(rawHandle);
    return IccProfileOf(handle.get());
}

HeifPicture DecodeHeif(std::span<const std::uint8_t> file, std::string_view kindName)
{
    const std::string kind(kindName);
    // The lambdas build the exception and leave the throw to the caller, which keeps each exit
    // visible in the flow below.
    auto notValid = [&] { return EInvalidGraphic(kind + " image is not valid"); };
    auto tooLarge = [&](std::uint64_t width, std::uint64_t height) {
        return EInvalidGraphic(kind + " image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels): " + MostPixelsWords());
    };

    OpenLibheif(kindName);
    // A count of 0, when the boxes could not be followed, passes this limit and leaves the verdict
    // to the parse below.
    const std::uint32_t items = ItemCount(file);
    if (items > kMaxHeifItems)
        throw EInvalidGraphic(kind + " image is too large (" + std::to_string(items) + " items; at most " +
                              std::to_string(kMaxHeifItems) + " are accepted)");

    std::unique_ptr<heif_context, ContextFreer> context(heif_context_alloc());
    if (!context)
        throw notValid();
    // libheif's own limit, 32768 pixels a side for every image of the file
    // (each tile too), stays; the primary image's pixels are checked below.
    if (heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code !=
        heif_error_Ok)
        throw notValid();
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        throw notValid();
    // Declared after the context, so it is released before it; the decoded image below goes before
    // both.
    const std::unique_ptr<heif_image_handle, HandleReleaser> handle(rawHandle);

    // The size as shown and the size as coded (before turning and
    // cropping), each within the limit before anything is decoded.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0)
        throw notValid();
    // The sides are widened before multiplying, so the product cannot overflow an int.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
        throw tooLarge(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    // The coded size can exceed the shown one, as when a large image is cropped to a small part,
    // and decoding has to produce the coded pixels. A size that is not positive skips this check.
    const int codedWidth = heif_image_handle_get_ispe_width(handle.get());
    const int codedHeight = heif_image_handle_get_ispe_height(handle.get());
    if (codedWidth > 0 && codedHeight > 0 &&
        static_cast<std::uint64_t>(codedWidth) * static_cast<std::uint64_t>(codedHeight) > kMaxPicturePixels)
        throw tooLarge(static_cast<std::uint64_t>(codedWidth), static_cast<std::uint64_t>(codedHeight));

    HeifPicture result;
    result.iccProfile = IccProfileOf(handle.get());

    const std::unique_ptr<heif_decoding_options, OptionsFreer> options(heif_decoding_options_alloc());
    if (!options)
        throw notValid();
    // The copy loop below reads one byte a channel, so deeper samples must be reduced by libheif.
    options->convert_hdr_to_8bit = 1;
    // AV1 through libaom rather than dav1d: Debian's dav1d prints its
    // complaints about broken data on the standard error, past libheif.
    // libheif 1.15 takes its default (dav1d) for the alpha image still.
    if (kindName == "AVIF")
        options->decoder_id = "aom";
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get())
                .code != heif_error_Ok ||
        !rawImage)
        throw notValid();
    const std::unique_ptr<heif_image, ImageReleaser> image(rawImage);

    // The result takes its size from the decoded image rather than the handle, so size, depth and
    // stride are checked again before any row is read.
    const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || decodedWidth <= 0 || decodedHeight <= 0 ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8 ||
        stride < decodedWidth * 4 ||
        static_cast<std::uint64_t>(decodedWidth) * static_cast<std::uint64_t>(decodedHeight) > kMaxPicturePixels)
        throw notValid();

    result.pixels = std::make_unique<TPngImage>(decodedWidth, decodedHeight);
    const bool premultiplied = heif_image_is_premultiplied_alpha(image.get()) != 0;
    for (int y = 0; y < decodedHeight; ++y) {
        // Rows may be padded, so each starts at a multiple of the stride, not of width * 4.
        const std::uint8_t* from = plane + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint32_t* to = result.pixels->ScanLine(y);
        for (int x = 0; x < decodedWidth; ++x, from += 4) {
            std::uint32_t red = from[0], green = from[1], blue = from[2];
            const std::uint32_t alpha = from[3];
            // At alpha 255 both forms are equal, so opaque pixels skip the division. Alpha 0 has
            // no colour to recover and would divide by zero, so its colour becomes 0.
            if (premultiplied && alpha != 255) {
                red = alpha == 0 ? 0 : Unpremultiplied(red, alpha);
                green = alpha == 0 ? 0 : Unpremultiplied(green, alpha);
                blue = alpha == 0 ? 0 : Unpremultiplied(blue, alpha);
            }
            // Red goes in the lowest byte and alpha in the highest: red 255, green 128, blue 0,
            // opaque, gives 0xFF0080FF.
            to[x] = red | green << 8 | blue << 16 | alpha << 24;
        }
    }
    return result;
}

}  // namespace tamarell
