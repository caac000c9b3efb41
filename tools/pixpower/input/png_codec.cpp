#include "tools/pixpower/input/png_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "tools/pixpower/base/failure.h"

namespace pixpower {
namespace {

// Where libpng reads from, and where its error handler leaves the reason before it
// jumps back to the setjmp of the read step that called it.
struct ReadState {
    const uint8_t* data;
    size_t size;
    size_t offset;
    char message[200];
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    ReadState* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (state->size - state->offset < length) png_error(png, "file ends early");
    memcpy(out, state->data + state->offset, length);
    state->offset += length;
}

void onError(png_structp png, png_const_charp message) {
    ReadState* state = static_cast<ReadState*>(png_get_error_ptr(png));
    snprintf(state->message, sizeof(state->message), "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// One owner for libpng's read structures.
class PngReader {
public:
    explicit PngReader(ReadState* state)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, state, onError, onWarning)),
          info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_;
    png_infop info_;
};

// Two steps, each with its own setjmp and nothing with a destructor in its frame, so the
// longjmp of a libpng error skips nothing; the pixels' storage is made between them.
// A palette image is read as its indices, one byte each, and looked up here: libpng shows
// an index past the palette's end as black, where the file is corrupt.
bool readHeader(PngReader& reader, ReadState& state, png_uint_32& width, png_uint_32& height, bool& indexed) {
    png_structp png = reader.png();
    png_infop info = reader.info();
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &state, readFromMemory);
    // libpng sizes its row buffers from the declared width: nothing wider or taller than
    // an accepted image gets that far, and no chunk may ask for more than an image's worth.
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png, kMaxPixels * 4);
#ifdef PIXPOWER_FUZZING
    // Mutated inputs reach past the checksums, to the code behind them.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    if (indexed) {
        png_set_packing(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        return png_get_rowbytes(png, info) == size_t{width};
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t{width} * 4;
}

// The size an IHDR chunk declares, read before libpng allocates anything for it.
bool declaredSize(const std::vector<uint8_t>& bytes, uint32_t* width, uint32_t* height) {
    if (bytes.size() < 24 || memcmp(bytes.data() + 12, "IHDR", 4) != 0) return false;
    auto be32 = [&](size_t at) {
        return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
               (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

std::string sizeNotSupported(uint64_t width, uint64_t height) {
    return "PNG of " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels is not supported (at most " + std::to_string(kMaxPixels) + " pixels, " +
           std::to_string(kMaxPngSide) + " on a side)";
}

bool readPixels(PngReader& reader, png_bytepp rows) {
    png_structp png = reader.png();
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

void lookUpPalette(PngReader& reader, RgbaImage* image, size_t indicesAt) {
    png_colorp palette = nullptr;
    int colours = 0;
    png_get_PLTE(reader.png(), reader.info(), &palette, &colours);
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (png_get_valid(reader.png(), reader.info(), PNG_INFO_tRNS)) {
        png_get_tRNS(reader.png(), reader.info(), &alpha, &alphas, nullptr);
    }
    uint8_t* pixels = image->rgba.data();
    const size_t count = size_t{image->width} * image->height;
    for (size_t i = 0; i < count; ++i) {
        const int index = pixels[indicesAt + i];
        if (index >= colours) {
            throw Failure("corrupt PNG: a pixel's palette index " + std::to_string(index) + " is past the palette's " +
                          std::to_string(colours) + " colour" + (colours == 1 ? "" : "s"));
        }
        uint8_t* out = pixels + 4 * i;
        out[0] = palette[index].red;
        out[1] = palette[index].green;
        out[2] = palette[index].blue;
        out[3] = index < alphas ? alpha[index] : 0xff;
    }
}

}  // namespace

bool looksLikePng(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

RgbaImage decodePng(const std::vector<uint8_t>& bytes) {
    uint32_t declaredWidth = 0, declaredHeight = 0;
    if (declaredSize(bytes, &declaredWidth, &declaredHeight) &&
        (declaredWidth > kMaxPngSide || declaredHeight > kMaxPngSide ||
         uint64_t{declaredWidth} * declaredHeight > kMaxPixels)) {
        throw Failure(sizeNotSupported(declaredWidth, declaredHeight));
    }
    ReadState state = {bytes.data(), bytes.size(), 0, {0}};
    PngReader reader(&state);
    if (reader.png() == nullptr || reader.info() == nullptr) {
        throw Failure("out of memory for the PNG reader");
    }
    png_uint_32 width = 0, height = 0;
    bool indexed = false;
    if (!readHeader(reader, state, width, height, indexed)) {
        throw Failure(state.message[0] != 0 ? std::string("corrupt PNG: ") + state.message
                                                           : std::string("PNG layout not supported"));
    }
    if (width == 0 || height == 0 || uint64_t{width} * height > kMaxPixels) {
        throw Failure(sizeNotSupported(width, height));
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t{width} * height * 4);
    // A palette image's indices go in the last quarter of the pixels' own storage, and are
    // looked up from the front: each pixel's colour is written at or before its index.
    const size_t bytesPerPixel = indexed ? 1 : 4, indicesAt = indexed ? size_t{width} * height * 3 : 0;
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = &image.rgba[indicesAt + size_t{y} * width * bytesPerPixel];
    if (!readPixels(reader, rows.data())) {
        throw Failure(std::string("corrupt PNG: ") + state.message);
    }
    if (indexed) lookUpPalette(reader, &image, indicesAt);
    return image;
}

}  // namespace pixpower
