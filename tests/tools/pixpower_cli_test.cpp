/*
 * Runs the pixpower command in process through runPixpower and checks its exit status and the text
 * it writes to its two streams. Every test starts from a fresh temporary directory holding two
 * PNGs: a small white one whose figures can be worked out by hand, and a striped one on which
 * sampling and the full scan disagree. The tests pin the exact table, CSV and JSON text, compare
 * the sampled figure with the library's estimate, and walk through bad arguments and unreadable
 * files.
 */
#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "model/power_estimator.h"
#include "tools/pixpower/cli.h"
#include "tools/pixpower/load_image.h"
#include "tools/pixpower/png_codec.h"

namespace pixpower {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = runPixpower(args, out, err);
    return Outcome{status, out.str(), err.str()};
}

class PixpowerCli : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pixpower-test-XXXXXX";
        // mkdtemp rewrites the X's in place, so the pattern is a writable array and is copied to
        // dir_ only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        RgbaImage white;
        white.width = 4;
        white.height = 2;
        white.rgba.assign(4 * 2 * 4, 255);
        std::string error;
        ASSERT_TRUE(writePng(path("white.png"), white, &error)) << error;

        RgbaImage screen;
        screen.width = 720;
        screen.height = 1280;
        screen.rgba.resize(720 * 1280 * 4);
        // One-pixel stripes: every sample lands on an even column (step 1152, first 400),
        // so the sampled estimate sees white where the whole image averages grey.
        for (size_t i = 0; i < screen.rgba.size(); ++i) {
            // i counts bytes, so i / 4 is the pixel; the width is even, so an even pixel is also
            // an even column. Lit bytes cycle through 255, 215 and 175. Pixel 400 starts at byte
            // 1600 and gets red 215, green 175, blue 255, and since 1152 is a multiple of 3, every
            // sample has that same colour.
            screen.rgba[i] = (i / 4) % 2 == 0 ? static_cast<uint8_t>(255 - i % 3 * 40) : 0;
        }
        ASSERT_TRUE(writePng(path("stripes.png"), screen, &error)) << error;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_F(PixpowerCli, TableCsvAndJsonForOneKnownImage) {
    const std::string file = path("white.png");
    Outcome table = run({file});
    EXPECT_EQ(table.status, 0);
    // White at level 255 gives 39 + (845 + 905 + 1715) / 6 - 1.5 * 116 = 442.5. A uniform image
    // gives the same figure however it is sampled, hence the zero difference. The head is padded
    // to the length of the path, which changes with the directory.
    EXPECT_EQ(table.out,
              "parameters: sampling 800, self 39, r 845, g 905, b 1715, mix 116, level 255\n"
              "file" + std::string(file.size() - 4, ' ') +
              "        size              sampled            full scan  difference\n" + file +
              "         4x2                442.5                442.5     +0.000%\n");
    Outcome csv = run({"--format", "csv", "--level", "20", file});
    EXPECT_EQ(csv.status, 0);
    // The level scales everything but self: 39 + 403.5 * 20 / 255 = 70.647.
    EXPECT_EQ(csv.out,
              "file,width,height,sampled,full_scan,difference_percent,sampling,self,r,g,b,mix,level\n" +
              file + ",4,2,70.64705882352942,70.64705882352942,0,800,39,845,905,1715,116,20\n");
    // The measured screens become parameters: mix is (160 + 180 + 290) - 460 = 170, taking black's
    // 40 off each colour and off white, and r is 6 * 160 + 170 = 1130. White then comes back as
    // self plus white less black, 10 + 460 = 470.
    Outcome json = run({"--format", "json", "--samples", "3", "--self", "10", "--white", "500",
                    "--black", "40", "--red", "200", "--green", "220", "--blue", "330", file});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out,
              "[\n  {\"file\": \"" + file +
              "\", \"width\": 4, \"height\": 2, \"sampled\": 470, \"full_scan\": 470, "
              "\"difference_percent\": 0, \"parameters\": {\"sampling\": 3, \"self\": 10, "
              "\"r\": 1130, \"g\": 1250, \"b\": 1910, \"mix\": 170, \"level\": 255}}\n]\n");
    EXPECT_EQ(table.err + csv.err + json.err, "");
}

// The sampled figure is the library's own estimate of the same pixels.
TEST_F(PixpowerCli, SampledFigureIsTheLibrarysEstimate) {
    Outcome csv = run({"--format", "csv", "--samples", "800", path("stripes.png")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::string record = csv.out.substr(csv.out.find('\n') + 1);
    std::vector<std::string> fields;
    std::stringstream stream(record);
    // Splitting at bare commas works because the temporary path has none; fields 3 and 4 are then
    // sampled and full_scan.
    for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
    ASSERT_GE(fields.size(), 5u);
    const DecodeResult image = loadImage(path("stripes.png"));
    ASSERT_TRUE(image.ok);
    const zelolun::PixPowerParams defaults = {800, 39.0, 845.0, 905.0, 1715.0, 116.0};
    const double library = zelolun::estimatePixPower(image.image.view(), 255, defaults);
    // Exact equality also requires the CSV to print enough digits for the double to be read back
    // unchanged.
    EXPECT_EQ(std::stod(fields[3]), library);
    EXPECT_NE(fields[3], fields[4]);  // sampling differs from the full scan here
}

TEST_F(PixpowerCli, ExitStatusesAndMessages) {
    const std::string good = path("white.png");
    std::ofstream(path("cut.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    // The explicit length of 15 keeps the zero bytes, at which a plain literal would end.
    std::ofstream(path("wrong-size.raw"), std::ios::binary) << std::string("\x04\0\0\0\x04\0\0\0\x01\0\0\0abc", 15);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errorContains;
    };
    // Status 2 goes with bad arguments, 1 with an image that fails to load. 4294967296 is one more
    // than 32 unsigned bits hold, and 1e999 overflows a double. The row that writes marked.png
    // must succeed, as the end of the test reads that file.
    const Case cases[] = {
        {{}, 2, "no image given"},
        {{"--frobnicate", good}, 2, "--frobnicate"},
        {{"--level", "256", good}, 2, "--level"},
        {{"--level", "-1", good}, 2, "--level"},
        {{"--samples", "12x", good}, 2, "--samples"},
        {{"--samples", "4294967296", good}, 2, "--samples"},
        {{"--self", "nan", good}, 2, "--self"},
        {{"--white", "1e999", good}, 2, "--white"},
        {{"--white", "500", "--black", "40", good}, 2, "--red is missing"},
        {{"--format", "xml", good}, 2, "--format"},
        {{"--self"}, 2, "needs a value"},
        {{"--show-samples", path("m.png"), good, good}, 2, "exactly one image"},
        {{path("absent.png"), good}, 1, "absent.png: No such file"},
        {{path("cut.png")}, 1, "cut.png: "},
        {{path("wrong-size.raw")}, 1, "does not match"},
        {{dir_}, 1, dir_},
        {{good, "--show-samples", path("marked.png")}, 0, ""},
        {{"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.errorContains.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.errorContains), std::string::npos) << r.err;
            // The first newline must be the last character, so a message is exactly one finished
            // line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        }
    }
    // A failed image does not stop the others.
    const Outcome mixed = run({path("absent.png"), good});
    EXPECT_NE(mixed.out.find("442.5"), std::string::npos);
    // The marked image is a readable PNG of the same size.
    const DecodeResult marked = loadImage(path("marked.png"));
    ASSERT_TRUE(marked.ok) << marked.error;
    EXPECT_EQ(marked.image.width, 4u);
}

}  // namespace
}  // namespace pixpower
