#include <png.h>

#include <gtest/gtest.h>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/input/png_codec.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/input/raw_dump.h"

namespace pixpower {
namespace {

// Whether valgrind runs this process (where its headers are installed to ask).
[[maybe_unused]] bool underValgrind() {
#if __has_include(<valgrind/valgrind.h>)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

// Encodes with libpng's simplified writer: `format` chooses the PNG's colour type and
// depth, `pixels` is laid out as that format says.
std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, uint32_t format,
                               const void* pixels, const void* colormap = nullptr,
                               uint32_t colormapEntries = 0) {
    png_image png;
    memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = format;
    png.colormap_entries = colormapEntries;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_get_memory_size(png, size, 0, pixels, 0, colormap));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels, 0, colormap));
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> le32(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    return bytes;
}

TEST(PixpowerPng, EveryColourTypeBecomesRgba8) {
    const uint8_t grey[] = {0, 128, 255};
    const uint8_t greyAlpha[] = {10, 255, 200, 7, 255, 0};
    const uint8_t rgb[] = {1, 2, 3, 200, 100, 50, 255, 255, 255};
    const uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint16_t linearGrey[] = {0, 65535, 65535};
    const uint16_t linearRgba[] = {65535, 0, 0, 65535, 0, 65535, 0, 65535, 0, 0, 65535, 65535};
    const uint8_t palette[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    const uint8_t indices[] = {2, 0, 1};
    struct Case {
        const char* name;
        std::vector<uint8_t> png;
        std::vector<uint8_t> rgba;
    };
    const Case cases[] = {
        {"grey 8", encodePng(3, 1, PNG_FORMAT_GRAY, grey),
         {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"grey+alpha 8", encodePng(3, 1, PNG_FORMAT_GA, greyAlpha),
         {10, 10, 10, 255, 200, 200, 200, 7, 255, 255, 255, 0}},
        {"rgb 8", encodePng(3, 1, PNG_FORMAT_RGB, rgb),
         {1, 2, 3, 255, 200, 100, 50, 255, 255, 255, 255, 255}},
        {"rgba 8", encodePng(3, 1, PNG_FORMAT_RGBA, rgba),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"grey 16", encodePng(3, 1, PNG_FORMAT_LINEAR_Y, linearGrey),
         {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"rgba 16", encodePng(3, 1, PNG_FORMAT_LINEAR_RGB_ALPHA, linearRgba),
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
        {"palette", encodePng(3, 1, PNG_FORMAT_RGB_COLORMAP, indices, palette, 3),
         {0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(looksLikePng(c.png));
        const Decoded r = attempt([&] { return decodePng(c.png); });
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.image.width, 3u);
        EXPECT_EQ(r.image.height, 1u);
        EXPECT_EQ(r.image.rgba, c.rgba);
    }
}

// A PNG written with libpng's low-level writer: `depth` bits of grey, an optional gAMA
// chunk, the given samples (big-endian when 16 bits, as PNG stores them).
std::vector<uint8_t> greyPng(int depth, const std::vector<uint16_t>& samples, double gamma) {
    struct Sink {
        std::vector<uint8_t> bytes;
    } sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng failed to write";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &sink, [](png_structp p, png_bytep data, png_size_t n) {
        auto* out = static_cast<Sink*>(png_get_io_ptr(p));
        out->bytes.insert(out->bytes.end(), data, data + n);
    }, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(samples.size()), 1, depth, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (gamma > 0) png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    std::vector<uint8_t> row;
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t v = samples[i];
        if (depth == 16) {
            row.push_back(static_cast<uint8_t>(v >> 8));
            row.push_back(static_cast<uint8_t>(v));
        } else if (depth == 8) {
            row.push_back(static_cast<uint8_t>(v));
        } else {  // packed, the first sample in the top bits
            const size_t perByte = 8 / depth;
            if (i % perByte == 0) row.push_back(0);
            row.back() |= static_cast<uint8_t>(v << (8 - depth * (i % perByte + 1)));
        }
    }
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return sink.bytes;
}

// Stored values, as the device reads a framebuffer: neither a missing gAMA chunk (which
// a colour-managed reader takes as sRGB) nor gAMA 1.0 (linear light) converts anything.
TEST(PixpowerPng, SamplesAreReadAsStored) {
    struct Case {
        const char* name;
        std::vector<uint8_t> png;
        std::vector<uint8_t> grey;
    };
    const Case cases[] = {
        // 0x8080 once read as 186; the nearest 8-bit value, round(v × 255 / 65535), is 128.
        // 0x00ff rounds up to 1, where keeping the high byte would give 0.
        {"16-bit, no gAMA", greyPng(16, {0x8080, 0x0000, 0xffff, 0x00ff, 0x7f7f, 0xfe7f}, 0),
         {128, 0, 255, 1, 127, 254}},
        {"16-bit, gamma 1.0", greyPng(16, {0x8080, 0x4040}, 1.0), {128, 64}},
        {"8-bit, gamma 1.0", greyPng(8, {128, 64, 200}, 1.0), {128, 64, 200}},
        {"8-bit, gamma 1/2.2", greyPng(8, {128, 3}, 1 / 2.2), {128, 3}},
        {"2-bit", greyPng(2, {0, 1, 2, 3}, 1.0), {0, 85, 170, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded r = attempt([&] { return decodePng(c.png); });
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.image.rgba.size(), c.grey.size() * 4);
        for (size_t i = 0; i < c.grey.size(); ++i) {
            const std::vector<uint8_t> pixel(r.image.rgba.begin() + i * 4, r.image.rgba.begin() + i * 4 + 4);
            EXPECT_EQ(pixel, (std::vector<uint8_t>{c.grey[i], c.grey[i], c.grey[i], 255})) << "sample " << i;
        }
    }
}

TEST(PixpowerPng, DamagedFilesAreRefusedWithAReason) {
    std::vector<uint8_t> rgb(7 * 5 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37);
    const std::vector<uint8_t> good = encodePng(7, 5, PNG_FORMAT_RGB, rgb.data());
    ASSERT_TRUE(attempt([&] { return decodePng(good); }).ok);  // odd sizes decode

    std::vector<uint8_t> flipped = good;
    flipped[flipped.size() / 2 + 10] ^= 0xff;  // inside the image data: its checksum fails
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"cut in the data", std::vector<uint8_t>(good.begin(), good.end() - 20)},
        {"corrupt data", flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded r = attempt([&] { return decodePng(c.bytes); });
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
}

// One PNG chunk, its length and its CRC right, appended to `png`.
void appendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(n >> shift));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(crc >> shift));
}

// A palette PNG built chunk by chunk: `indices` packed at `depth` bits a pixel, one row,
// a palette of `colours` greys (10, 20, ...) and, where given, their alphas.
std::vector<uint8_t> palettePng(uint8_t depth, const std::vector<uint8_t>& indices, int colours,
                                const std::vector<uint8_t>& alphas) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) { appendChunk(png, type, data); };
    const uint32_t width = static_cast<uint32_t>(indices.size());
    chunk("IHDR", {0, 0, 0, static_cast<uint8_t>(width), 0, 0, 0, 1, depth, 3, 0, 0, 0});
    std::vector<uint8_t> palette;
    for (int i = 0; i < colours; ++i) palette.insert(palette.end(), 3, static_cast<uint8_t>(10 * (i + 1)));
    chunk("PLTE", palette);
    if (!alphas.empty()) chunk("tRNS", alphas);
    std::vector<uint8_t> row = {0};  // no filter
    for (size_t i = 0; i < indices.size(); ++i) {
        const size_t perByte = 8 / depth;
        if (i % perByte == 0) row.push_back(0);
        row.back() |= static_cast<uint8_t>(indices[i] << (8 - depth * (i % perByte + 1)));
    }
    uLongf size = compressBound(static_cast<uLong>(row.size()));
    std::vector<uint8_t> data(size);
    EXPECT_EQ(compress(data.data(), &size, row.data(), static_cast<uLong>(row.size())), Z_OK);
    data.resize(size);
    chunk("IDAT", data);
    chunk("IEND", {});
    return png;
}

// Palette images at every depth are looked up colour by colour, with their alphas; an
// index past the palette's end is no colour the file gives (libpng would show it black),
// so the file is refused as corrupt.
TEST(PixpowerPng, PaletteIndicesAreCheckedAtEveryDepth) {
    struct Case {
        uint8_t depth;
        std::vector<uint8_t> indices;
        int colours;
        std::vector<uint8_t> alphas;
        std::string error;
    };
    const Case cases[] = {
        {1, {1, 0, 1}, 2, {}, ""},
        {2, {2, 0, 1}, 3, {7}, ""},
        {4, {4, 15, 0}, 16, {}, ""},
        {8, {6, 0, 200}, 201, {1, 2}, ""},
        {2, {2, 3, 1}, 3, {}, "corrupt PNG: a pixel's palette index 3 is past the palette's 3 colours"},
        {8, {0, 9, 1}, 2, {}, "corrupt PNG: a pixel's palette index 9 is past the palette's 2 colours"},
        {1, {0, 1, 0}, 1, {}, "corrupt PNG: a pixel's palette index 1 is past the palette's 1 colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " bits, " + std::to_string(c.colours) + " colours");
        const Decoded r = attempt([&] { return decodePng(palettePng(c.depth, c.indices, c.colours, c.alphas)); });
        if (!c.error.empty()) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.error);
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        std::vector<uint8_t> expected;
        for (uint8_t i : c.indices) {
            expected.insert(expected.end(), 3, static_cast<uint8_t>(10 * (i + 1)));
            expected.push_back(i < c.alphas.size() ? c.alphas[i] : 255);
        }
        EXPECT_EQ(r.image.rgba, expected);
    }
}

// A PNG of a few bytes that declares a huge size: its chunks, each with a right CRC.
std::vector<uint8_t> declaringPng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) { appendChunk(png, type, data); };
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(v >> shift));
    }
    ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    chunk("IEND", {});
    return png;
}

// Memory follows the image, not what a header claims: a tiny file that declares billions of
// pixels is refused before anything is allocated for them, with the size in the message.
TEST(PixpowerPng, DeclaredSizeIsRefusedBeforeAnythingIsAllocated) {
    struct Case {
        uint32_t width, height;
        uint8_t depth, colourType;
        std::string message;
    };
    const std::string limits = " pixels is not supported (at most 67108864 pixels, 65536 on a side)";
    const Case cases[] = {
        {2147483647, 1, 8, 2, "PNG of 2147483647x1" + limits},
        {2147483647, 1, 16, 6, "PNG of 2147483647x1" + limits},
        {1, 2147483647, 8, 0, "PNG of 1x2147483647" + limits},
        {65537, 1, 8, 2, "PNG of 65537x1" + limits},
        {10000, 10000, 8, 2, "PNG of 10000x10000" + limits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::vector<uint8_t> png = declaringPng(c.width, c.height, c.depth, c.colourType);
        EXPECT_LT(png.size(), 100u);
        EXPECT_EQ(attempt([&] { return decodePng(png); }).error, c.message);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The same under a 256 MiB address-space limit (sanitizers reserve more than that, and
        // so may valgrind, whose own memory counts against the limit too).
        if (underValgrind()) continue;
        const pid_t child = fork();
        if (child == 0) {
            const rlimit limit = {256u << 20, 256u << 20};
            setrlimit(RLIMIT_AS, &limit);
            _exit(attempt([&] { return decodePng(png); }).error == c.message ? 0 : 1);
        }
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A still is held in a few times its decoded size (4 bytes a pixel): once for the estimate,
// with the per-pixel shares (8 bytes a pixel) beside it for --power-map, and for --regions
// once more while it is copied (the regions hold a row); never a copy of it per region or
// per step. Measured as the peak resident size of a run
// in a child of its own (scripts/memcheck leaves this to the other suites: valgrind's own
// memory would be counted).
TEST(PixpowerPng, StillsAreHeldInAFewTimesTheirDecodedSize) {
    TempDir dir;
    const std::string png = dir.file("big.png");
    const double decoded = 4096.0 * 4096 * 4;
    {
        // Gone before the runs: a child starts with what its parent holds.
        RgbaImage image;
        image.width = image.height = 4096;
        image.rgba.resize(size_t{image.width} * image.height * 4);
        for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>((i / 4096) * 7 + i % 3);
        ASSERT_NO_THROW(writePng(png, image));
    }
    std::ofstream(dir.file("regions.csv")) << "name,x,y,width,height\nall,0,0,4096,4096\ncorner,0,0,10,10\n"
                                              "half,0,0,4096,2048\n";
    struct Case {
        std::vector<std::string> args;
        double times;  // of the decoded size
    };
    const Case cases[] = {
        {{png}, 1.25},
        {{"--power-map", dir.file("map.png"), png}, 3.25},
        {{"--format", "json", "--regions", dir.file("regions.csv"), png}, 2.25},
        {{"--show-samples", dir.file("marked.png"), png}, 2.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            _exit(run(c.args).status);
        }
        int status = -1;
        struct rusage usage {};
        ASSERT_EQ(wait4(child, &status, 0, &usage), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // ru_maxrss is in KiB; 40 MiB for the program, its libraries and its threads.
        const double peak = double(usage.ru_maxrss) * 1024;
        EXPECT_LE(peak, c.times * decoded + (40 << 20)) << peak / decoded << " times the decoded size";
    }
}
#endif

TEST(PixpowerRawDump, HeaderLengthFollowsTheFileSize) {
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                         17, 18, 19, 20, 21, 22, 23, 24};
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        bool ok;
        std::vector<uint8_t> rgba;
    };
    std::vector<uint8_t> rgbx = pixels;
    for (size_t i = 3; i < rgbx.size(); i += 4) rgbx[i] = 255;
    const Case cases[] = {
        {"three words, RGBA", le32({3, 2, 1}), true, pixels},
        {"four words, RGBA", le32({3, 2, 1, 1}), true, pixels},
        {"four words, RGBX", le32({2, 3, 2, 0}), true, rgbx},
        {"RGB_565 refused", le32({3, 2, 4}), false, {}},
        {"BGRA refused", le32({3, 2, 5}), false, {}},
        {"size does not match", le32({4, 2, 1}), false, {}},
        {"empty", le32({0, 0, 1}), false, {}},
        {"huge", le32({0xffffffff, 0xffffffff, 1}), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.header;
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());
        const Decoded r = attempt([&] { return decodeRawDump(bytes); });
        EXPECT_EQ(r.ok, c.ok) << r.error;
        if (c.ok) {
            EXPECT_EQ(r.image.width * r.image.height, 6u);
            EXPECT_EQ(r.image.rgba, c.rgba);
        } else {
            EXPECT_FALSE(r.error.empty());
        }
    }
    EXPECT_FALSE(attempt([&] { return decodeRawDump(std::vector<uint8_t>(11, 0)); }).ok);
    // A format word is only believed when the size fits the header.
    // Real dumps of the platform's other pixel formats are named, not taken for other files.
    std::vector<uint8_t> rgb565 = le32({3, 2, 4});
    rgb565.insert(rgb565.end(), 3 * 2 * 2, 0x1f);
    EXPECT_EQ(attempt([&] { return decodeRawDump(rgb565); }).error,
              "screencap pixel format 4 (RGB_565) is not supported (RGBA_8888 = 1 and RGBX_8888 = 2 are)");
    std::vector<uint8_t> rgb888 = le32({3, 2, 3, 0});
    rgb888.insert(rgb888.end(), 3 * 2 * 3, 0x7f);
    EXPECT_EQ(attempt([&] { return decodeRawDump(rgb888); }).error,
              "screencap pixel format 3 (RGB_888) is not supported (RGBA_8888 = 1 and RGBX_8888 = 2 are)");
    std::vector<uint8_t> bgra = le32({3, 2, 5});
    bgra.insert(bgra.end(), pixels.begin(), pixels.end());
    EXPECT_NE(attempt([&] { return decodeRawDump(bgra); }).error.find("format 5 (BGRA_8888) is not supported"),
              std::string::npos);
    // A 4-byte-pixel payload under an RGB_565 header fits no dump.
    std::vector<uint8_t> mismatched = le32({3, 2, 4});
    mismatched.insert(mismatched.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(attempt([&] { return decodeRawDump(mismatched); }).error, "neither a PNG nor a screencap dump");
    EXPECT_EQ(attempt([&] { return decodeRawDump(le32({3, 2, 4})); }).error, "neither a PNG nor a screencap dump");
    const std::string text = "just some text, longer than a header";
    EXPECT_EQ(attempt([&] { return decodeRawDump(std::vector<uint8_t>(text.begin(), text.end())); }).error,
              "neither a PNG nor a screencap dump");
}

}  // namespace
}  // namespace pixpower
