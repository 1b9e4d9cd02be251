#include "pictures/PngWriter.h"

#include "files/Exception.h"
#include "pictures/PictureLibrary.h"

#include <csetjmp>
#include <cstdlib>
#include <new>
#include <vector>

#include <png.h>

namespace tamarell {
namespace {

// png_jmpbuf calls png_set_longjmp_fn.
#define TAMARELL_PNG_WRITE_FUNCTIONS(X) \
    X(png_create_write_struct) \
    X(png_create_info_struct) \
    X(png_destroy_write_struct) \
    X(png_set_longjmp_fn) \
    X(png_longjmp) \
    X(png_error) \
    X(png_get_io_ptr) \
    X(png_set_write_fn) \
    X(png_set_IHDR) \
    X(png_set_rows) \
    X(png_write_png)
TAMARELL_PNG_WRITE_FUNCTIONS(TAMARELL_LIBRARY_POINTER)

TAMARELL_LIBRARY_OPENER(OpenLibpng, kPngLibrary, "PNG pictures", TAMARELL_PNG_WRITE_FUNCTIONS)

constexpr int kBitDepth = 8;
constexpr int kRgbBytes = 3;

// What survives a longjmp: plain data and objects owned by the caller.
struct EncodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Bytes file;
    std::vector<png_bytep> rows;
};

[[noreturn]] void ErrorExit(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
    std::abort();  // not reached: png_longjmp does not return
}
void Warning(png_structp, png_const_charp) {}

void WriteToMemory(png_structp png, png_bytep data, png_size_t length)
{
    // An exception must not cross libpng's frames: a failure to grow the
    // buffer becomes libpng's own error once the handler is left.
    auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        state->file.insert(state->file.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown)
        png_error(png, "out of memory");
}

void Flush(png_structp) {}

// No automatic object here has a destructor: libpng may jump back to the
// setjmp below from any call.
bool RunEncode(EncodeState& state, const RgbPicture& picture)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_write_fn(state.png, &state, WriteToMemory, Flush);
    png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), kBitDepth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(state.png, state.info, state.rows.data());
    png_write_png(state.png, state.info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// Frees libpng's structures under a jump target of its own: the one that
// RunEncode set went with its frame.
void DestroyWrite(EncodeState& state)
{
    if (!state.png)
        return;
    if (setjmp(png_jmpbuf(state.png)) == 0)
        png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
}

}  // namespace

Bytes EncodePng(const RgbPicture& picture)
{
    OpenLibpng();
    EncodeState state;
    // libpng does not change the rows it writes; its interface is not const.
    auto* pixels = const_cast<std::uint8_t*>(picture.rgb.data());
    for (int y = 0; y < picture.height; ++y)
        state.rows.push_back(pixels + static_cast<std::size_t>(y) * picture.width * kRgbBytes);
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, Warning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    const bool encoded = state.info && RunEncode(state, picture);
    DestroyWrite(state);
    if (!encoded)
        throw Exception("Could not encode the PNG picture");
    return std::move(state.file);
}

}  // namespace tamarell
