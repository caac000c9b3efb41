/*
 * Exercises the pixpower command line from the outside: each test passes an argument list to run
 * and checks the exit status, stdout and stderr it gets back. The fixture first writes two PNGs
 * with known pixels into a temporary directory, a tiny white image and a striped screen, so
 * expected figures can be worked out by hand or recomputed with the zelolun library. Statuses
 * follow one scheme throughout: 0 for success, 1 when an input cannot be read, 2 for a usage
 * error. Most texts are compared in full, so a change to wording, column order or number
 * formatting in the tool shows up here.
 */
#include <png.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "model/power_estimator.h"
#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/input/png_codec.h"
#include "tools/pixpower/plot/png_writer.h"

namespace pixpower {
namespace {

// GoogleTest builds a new fixture object for each test, so files one test writes into dir_ are not
// there for the next. A fatal failure in SetUp also skips the test body, which is why the writes
// use ASSERT rather than EXPECT.
class PixpowerCli : public ::testing::Test {
protected:
    void SetUp() override {
        RgbaImage white;
        white.width = 4;
        white.height = 2;
        // Four bytes per pixel, so 4 × 2 pixels need 32 bytes; 255 throughout gives opaque white.
        white.rgba.assign(4 * 2 * 4, 255);
        ASSERT_NO_THROW(writePng(path("white.png"), white));

        RgbaImage screen;
        screen.width = 720;
        screen.height = 1280;
        screen.rgba.resize(720 * 1280 * 4);
        // One-pixel stripes: every sample lands on an even column (step 1152, first 400),
        // so the sampled estimate sees white where the whole image averages grey.
        for (size_t i = 0; i < screen.rgba.size(); ++i) {
            // Here i counts bytes, so i / 4 is the pixel index, and as the width 720 is even, even
            // pixels are even columns. The value cycles with i % 3 across bytes, not channels:
            // pixel 400 starts at byte 1600, and 1600 % 3 is 1, so its red is 215, its green 175
            // and its blue 255. Odd pixels are zero in all four bytes.
            screen.rgba[i] = (i / 4) % 2 == 0 ? static_cast<uint8_t>(255 - i % 3 * 40) : 0;
        }
        ASSERT_NO_THROW(writePng(path("stripes.png"), screen));
    }
    std::string path(const std::string& name) const { return dir_.file(name); }

    TempDir dir_;
};

TEST_F(PixpowerCli, TableCsvAndJsonForOneKnownImage) {
    const std::string file = path("white.png");
    Outcome table = run({file});
    EXPECT_EQ(table.status, 0);
    // White at level 255 with the defaults comes to (845 + 905 + 1715 − 9 × 116) / 6 + 39 = 403.5
    // + 39 = 442.5. Both figures agree because the pixels are identical. The file column is as
    // wide as the path, hence the padding after "file", which needs a path of at least four
    // characters.
    EXPECT_EQ(table.out,
              "calibration: the device's built-in defaults, so absolute figures and savings depend on the panel "
              "(pixpower calibrate measures yours: docs/calibration.md)\n"
              "parameters: sampling 800, self 39, r 845, g 905, b 1715, mix 116, level 255\n"
              "file" + std::string(file.size() - 4, ' ') +
              "        size    sampled  full scan difference\n" + file +
              "         4x2      442.5      442.5     +0.00%\n");
    // 8 pixels cannot hold 800 samples: the in-bounds pattern takes all 8, in 4 columns.
    Outcome csv = run({"--format", "csv", "--level", "20", file});
    EXPECT_EQ(csv.status, 0);
    // Only the part above the base power scales with the level: 403.5 × 20 / 255 + 39 = 70.647.
    // This full comparison also fixes the column order that other tests rely on when they read the
    // sampled figure as field 3 and the full scan as field 4.
    EXPECT_EQ(csv.out,
              "file,width,height,sampled,full_scan,difference_percent,few_columns,likely_error_percent,calibration_source,"
              "calibration_file,calibration_size,"
              "calibration_levels,sampling,self,r,g,b,mix,level,calibrated_levels,"
              "pattern_first,pattern_step,pattern_count,pattern_columns,pattern_fallback\n" +
              file + ",4,2,70.64705882352942,70.64705882352942,0,false,,defaults,,,,800,39,845,905,1715,116,20,,0,1,8,4,true\n");
    // The five measurements give mix = 200 + 220 + 330 − 500 − 2 × 40 = 170, and each coefficient
    // is mix + 6 × (colour − black), so r = 170 + 6 × 160 = 1130, g = 1250 and b = 1910. White is
    // then (4290 − 9 × 170) / 6 + 10 = 470.
    Outcome json = run({"--format", "json", "--samples", "3", "--self", "10", "--white", "500",
                    "--black", "40", "--red", "200", "--green", "220", "--blue", "330", file});
    EXPECT_EQ(json.status, 0);
    const nlohmann::json parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed.size(), 1u);
    const nlohmann::json& e = parsed[0];
    EXPECT_EQ(e["file"], file);
    EXPECT_EQ(e["width"], 4);
    EXPECT_EQ(e["sampled"].get<double>(), 470.0);
    EXPECT_EQ(e["full_scan"].get<double>(), 470.0);
    EXPECT_EQ(e["parameters"], nlohmann::json::parse(
        R"({"sampling": 3, "self": 10.0, "r": 1130.0, "g": 1250.0, "b": 1910.0, "mix": 170.0, "level": 255})"));
    // Three samples over 8 pixels: the device's own pattern, 1 + k × 2.
    EXPECT_EQ(e["pattern"], nlohmann::json::parse(
        R"({"first": 1, "step": 2, "count": 3, "columns": 2, "fallback": false})"));
    // One check covers three runs: joining the texts is empty only if none of them wrote to
    // stderr.
    EXPECT_EQ(table.err + csv.err + json.err, "");
}

// The sampled figure is the library's own estimate of the same pixels.
TEST_F(PixpowerCli, SampledFigureIsTheLibrarysEstimate) {
    Outcome csv = run({"--format", "csv", "--samples", "800", path("stripes.png")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // Skips the header line, leaving the single data record.
    const std::string record = csv.out.substr(csv.out.find('\n') + 1);
    std::vector<std::string> fields;
    std::stringstream stream(record);
    // A plain split on commas, with no handling of quotes, so the temporary path must not contain
    // a comma or the indexes below would shift. Empty cells between commas are kept as empty
    // strings, which keeps the later positions right.
    for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
    ASSERT_GE(fields.size(), 5u);
    // Worked out by hand: the samples are pixels 400 + 1152 k, all with index 1 mod 3, so
    // each reads red 255 − 40, green 255 − 80 and blue 255 (see SetUp); the model written
    // out with the defaults (r 845, g 905, b 1715, mix 116, self 39) in its own order of
    // operations, at level 255.
    const double red = 215, green = 175, blue = 255, sum = red + green + blue;
    double q = green * 905.0 * green;
    q = q + red * 845.0 * red;
    q = q + blue * 1715.0 * blue;
    q = q - sum * 116.0 * sum;
    // The terms up to q are whole numbers small enough for a double to hold exactly: q is
    // 130034725. Rounding starts only at the division, and the result is about 372.29.
    const double byHand = q * 255 / 99488250.0 + 39.0;
    // Compared exactly, not within a tolerance, so the CSV has to print enough digits for stod to
    // recover the very same double.
    EXPECT_EQ(std::stod(fields[3]), byHand);
    EXPECT_NE(fields[3], fields[4]);  // sampling differs from the full scan here
}

TEST_F(PixpowerCli, ExitStatusesAndMessages) {
    const std::string good = path("white.png");
    // The temporary streams close at the end of their statements, so the files are complete on
    // disk before the first run.
    std::ofstream(path("cut.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    // The explicit length 15 is needed because the text contains zero bytes; built from a bare
    // literal, the string would end at the first one. Twelve header bytes are followed by only
    // three bytes of data.
    std::ofstream(path("wrong-size.raw"), std::ios::binary) << std::string("\x04\0\0\0\x04\0\0\0\x01\0\0\0abc", 15);
    std::ofstream(path("notes.txt")) << "not an image at all, just some words\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errorContains;
    };
    // Several values probe number parsing at its limits: 4294967296 is 2^32 and would become 0 if
    // cut to 32 bits, 1e999 is beyond the range of a double, and "12x" has trailing text. An empty
    // third member means stderr must be empty. The order matters for the --show-samples case that
    // writes marked.png, since that file is read back after the loop.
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
        {{"--self"}, 2, "--self"},
        {{"--show-samples", path("m.png"), good, good}, 2, "exactly one image"},
        {{path("absent.png"), good}, 1, "absent.png: No such file"},
        {{path("cut.png")}, 1, "cut.png: "},
        {{path("wrong-size.raw")}, 1, "does not match"},
        {{path("notes.txt")}, 1, "notes.txt: neither a PNG nor a screencap dump"},
        {{dir_.path()}, 1, dir_.path() + ": is a directory"},
        {{good, "--show-samples", path("marked.png")}, 0, ""},
        {{"--help"}, 0, ""},
        {{"plan", "--help"}, 0, ""},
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
            // Requires exactly one newline, at the very end. An empty text would also pass, since
            // npos equals size() − 1 after wraparound, so the check before it is what rules that
            // out.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        }
    }
    // A failed image does not stop the others; when every image fails the table is empty.
    const Outcome mixed = run({path("absent.png"), good});
    EXPECT_NE(mixed.out.find("442.5 "), std::string::npos);
    // Empty means that not even the calibration lines or the column header are printed.
    EXPECT_EQ(run({path("absent.png"), path("notes.txt")}).out, "");
    EXPECT_NE(run({"plan", "--help"}).out.find("--near"), std::string::npos);
    // The marked image is a readable PNG of the same size.
    const Decoded marked = attempt([&] { return loadImage(path("marked.png")); });
    ASSERT_TRUE(marked.ok) << marked.error;
    EXPECT_EQ(marked.image.width, 4u);
}

// Where a default replaces a value given, one line on stderr names both; the estimate
// still follows the library's rules.
TEST_F(PixpowerCli, ReplacedValuesAreWarnedAbout) {
    const std::string good = path("white.png");
    const std::vector<std::string> calibration = {"--white", "500", "--black", "40", "--red", "200",
                                                  "--green", "220", "--blue", "330"};
    // Takes the arguments by value, so appending the image leaves the caller's list unchanged.
    auto with = [&](std::vector<std::string> args) {
        args.push_back(good);
        return run(args);
    };
    struct Case {
        std::vector<std::string> args;
        std::string warning;  // empty: none
    };
    std::vector<std::string> zeroBlack = calibration;
    // Index 3 is the value that follows "--black"; reordering the calibration list would change a
    // different measurement.
    zeroBlack[3] = "0";
    // Sits exactly on the boundary: 160 + 200 + 220 = 580 and 500 + 2 × 40 = 580, so mix would be
    // 0, and equality must be refused too.
    const std::vector<std::string> mixZero = {"--white", "500", "--black", "40", "--red", "160",
                                              "--green", "200", "--blue", "220"};
    // Here mix is 900 + 900 + 10 − 500 − 800 = 510, which is acceptable, but blue gives 510 + 6 ×
    // (10 − 400) = −1830, so it is the coefficient rule that rejects the set.
    const std::vector<std::string> blueBelowBlack = {"--white", "500", "--black", "400", "--red", "900",
                                                     "--green", "900", "--blue", "10"};
    // Each measurement is positive and the derived values are positive and finite, with mix near
    // 1e300 and r near 7e300, so only the size check can turn this set down.
    const std::vector<std::string> huge = {"--white", "1", "--black", "1", "--red", "1e300",
                                           "--green", "1", "--blue", "1"};
    // mix = 161.5 + 171.5 + 306.5 − 443.5 − 80 = 116, r = 116 + 6 × 121.5 = 845, and likewise g =
    // 905 and b = 1715. Ending up at the defaults this way must not be mistaken for a rejected
    // calibration, so no warning is expected.
    const std::vector<std::string> derivesDefaults = {"--white", "443.5", "--black", "40", "--red", "161.5",
                                                      "--green", "171.5", "--blue", "306.5"};
    const Case cases[] = {
        {{"--samples", "0"}, "pixpower: warning: --samples 0 is not positive; the default 800 is in force\n"},
        {{"--samples", "-5"}, "pixpower: warning: --samples -5 is not positive; the default 800 is in force\n"},
        {{"--self", "-1"}, "pixpower: warning: --self -1 is not positive; the default 39 is in force\n"},
        {zeroBlack, "pixpower: warning: --black 0 is not a positive measurement, so the calibration is "
                    "not used; the defaults r 845, g 905, b 1715, mix 116 are in force\n"},
        {mixZero, "pixpower: warning: the calibration (white 500, black 40, red 160, green 200, blue 220) "
                  "is not used: red + green + blue must exceed white + 2 × black; the defaults r 845, "
                  "g 905, b 1715, mix 116 are in force\n"},
        {blueBelowBlack, "pixpower: warning: the calibration (white 500, black 400, red 900, green 900, "
                         "blue 10) is not used: mix + 6 × (blue − black) must be positive; the defaults "
                         "r 845, g 905, b 1715, mix 116 are in force\n"},
        {huge, "pixpower: warning: the calibration (white 1, black 1, red 1e+300, green 1, blue 1) is "
               "not used: the coefficients are so large that an estimate could overflow; the defaults "
               "r 845, g 905, b 1715, mix 116 are in force\n"},
        // These measurements derive exactly the default coefficients, which the library keeps.
        {derivesDefaults, ""},
        {calibration, ""},
        {{"--samples", "1", "--self", "0.5"}, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        std::vector<std::string> csvArgs = c.args;
        // The format option goes into a copy, because c.args is searched again below for the
        // values that were given.
        csvArgs.insert(csvArgs.begin(), {"--format", "csv"});
        const Outcome r = with(csvArgs);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.warning);
        // The estimate is the library's own with what was given.
        std::vector<std::string> fields;
        std::stringstream record(r.out.substr(r.out.find('\n') + 1));
        for (std::string f; std::getline(record, f, ',');) fields.push_back(f);
        ASSERT_GE(fields.size(), 12u);
        // Finds the text after a flag in the case's own arguments and converts it, or returns the
        // fallback when the flag is absent. The loop stops one short of the end so that i + 1
        // stays in range.
        auto value = [&](const std::string& flag, double fallback) {
            for (size_t i = 0; i + 1 < c.args.size(); ++i) {
                if (c.args[i] == flag) return std::stod(c.args[i + 1]);
            }
            return fallback;
        };
        // Flags that were not given are passed as 0, and bad values such as −5 are passed on
        // unchanged, so the library itself decides what to replace. The tool's figure has to match
        // that decision, not just its own warning.
        const zelolun::PixPowerParams expected = zelolun::derivePixPowerParams(
            zelolun::PixPowerParams(), static_cast<int32_t>(value("--samples", 0)), value("--self", 0),
            value("--white", 0), value("--black", 0), value("--red", 0), value("--green", 0),
            value("--blue", 0));
        const Decoded image = attempt([&] { return loadImage(good); });
        ASSERT_TRUE(image.ok);
        // Level 255 is right here because none of the cases sets --level.
        EXPECT_EQ(std::stod(fields[3]), zelolun::estimatePixPower(image.image.view(), 255, expected));
    }
}

// The table names a screen whose samples bunch into a few columns, once per size.
TEST_F(PixpowerCli, FewColumnsAreNotedOnce) {
    const Outcome r = run({path("stripes.png"), path("stripes.png"), path("white.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The samples are 1152 pixels apart, which moves the column by 1152 − 720 = 432 each time. The
    // greatest common divisor of 432 and 720 is 144, so only 720 / 144 = 5 columns are ever
    // reached.
    const std::string note = "note: on 720x1280 the 800 samples fall in 5 pixel columns; see pixpower plan --size 720x1280\n";
    // Must be fatal: if the note were missing, find and rfind below would both return npos and
    // compare equal.
    ASSERT_NE(r.out.find(note), std::string::npos) << r.out;
    // The first and last occurrence coincide only if the note appears once, although the striped
    // screen was given twice.
    EXPECT_EQ(r.out.find(note), r.out.rfind(note));
    EXPECT_EQ(r.out.find("4x2 the"), std::string::npos);
}

}  // namespace
}  // namespace pixpower

namespace pixpower {
namespace {

// The first word picks the command and every option belongs to the command it follows:
// an option or image before a command word, or a command word after another command's
// arguments, is a usage error that names what stood where.
TEST_F(PixpowerCli, MisplacedCommandWordsAreUsageErrors) {
    const std::string good = path("white.png");
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the whole line on stderr
    };
    // The first three cases put something before the command word, and the message quotes it,
    // together with its value if it is an option. The last two put a second command word after a
    // first, and the message names that first command instead.
    const Case cases[] = {
        {{good, "plan", "--size", "720x1280"},
         "pixpower: 'plan' is a command and must come first, before its options and images; '" + good +
             "' stood before it; an image of that name is given as ./plan (see --help)\n"},
        {{"--self", "100", "sweep", "--samples", "800", good},
         "pixpower: 'sweep' is a command and must come first, before its options and images; "
         "'--self 100' stood before it; an image of that name is given as ./sweep (see --help)\n"},
        {{"--format", "csv", "timeline", good},
         "pixpower: 'timeline' is a command and must come first, before its options and images; "
         "'--format csv' stood before it; an image of that name is given as ./timeline (see --help)\n"},
        {{"sweep", good, "plan"},
         "pixpower: 'plan' is a command and must come first, not after 'sweep'; an image of that "
         "name is given as ./plan (see --help)\n"},
        {{"plan", "--size", "720x1280", "timeline"},
         "pixpower: 'timeline' is a command and must come first, not after 'plan'; an image of that "
         "name is given as ./timeline (see --help)\n"},
    };
    for (const Case& c : cases) {
        // Reads two arguments, so each case needs at least two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
    // What does belong to the command is taken, and an image named like a command is
    // given as a path or after "--".
    const Outcome taken = run({"--self", "100", "--format", "csv", good});
    EXPECT_EQ(taken.status, 0);
    // rfind with position 0 can match only at the start, so this tests that the output begins with
    // the CSV header.
    EXPECT_EQ(taken.out.rfind("file,width,height,sampled,", 0), 0u) << taken.out;
    // These are the sampling, self and r columns: 100 has replaced the default 39 while its
    // neighbours keep their defaults.
    EXPECT_NE(taken.out.find(",800,100,845,"), std::string::npos) << taken.out;
    // The complaint about a missing file shows that the word was taken as an image name, not as a
    // command.
    EXPECT_EQ(run({good, "--", "plan"}).err, "pixpower: plan: No such file or directory\n");
    EXPECT_EQ(run({"./plan"}).err, "pixpower: ./plan: No such file or directory\n");
}

TEST_F(PixpowerCli, VersionAndFormatsAsTheHelpLists) {
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The macro must expand to a string literal, since it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(version.out, "pixpower " PIXPOWER_TEST_VERSION "\n");

    const Outcome planHelp = run({"plan", "--help"});
    // The trailing space closes the list, so a further format added after json would make this
    // fail.
    EXPECT_NE(planHelp.out.find("--format table|json "), std::string::npos) << planHelp.out;
    // The help states the rule that --target chooses by, as the report does.
    EXPECT_NE(planHelp.out.find("at three quarters or more of the counts within ±2 %"), std::string::npos);
    const Outcome csvPlan = run({"plan", "--size", "720x1280", "--format", "csv"});
    EXPECT_EQ(csvPlan.status, 2);
    EXPECT_EQ(csvPlan.err, "pixpower: --format: takes table|json, not 'csv' (see --help)\n");
    const Outcome xml = run({"--format", "xml", path("white.png")});
    EXPECT_EQ(xml.err, "pixpower: --format: takes table|csv|json|markdown, not 'xml' (see --help)\n");
    // The root help names the commands.
    const Outcome help = run({"--help"});
    for (const char* command : {"pixpower plan", "pixpower sweep", "pixpower timeline", "--version"}) {
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace pixpower

namespace pixpower {
namespace {

// Each of these is one line in the tool's own words, naming the flag or file and what it
// takes, never a parser's internals.
TEST_F(PixpowerCli, MessagesSayWhatWasExpected) {
    const std::string good = path("white.png");
    const std::string series = path("series.csv");
    // The image is named without a directory, and the fixture has put white.png beside this file.
    // The second row leaves its image cell empty, and the timeline cases that succeed must still
    // print nothing on stderr.
    std::ofstream(series) << "seconds,image\n0,white.png\n1,\n";
    // The plan cases sit around two limits. A --near value ranks from three quarters to five
    // quarters of it, capped at 2147483647, and 1-100002 is one count over the ranking limit.
    // --near 200000 gives 150000 to 250000, exactly the 100001 allowed, so it gets past that check
    // and meets the next one: 100001 counts averaging 200000 are about 2.00e+10 samples. The
    // offsets 1e-400 and 4.9e-324 are too small for a normal double but must be accepted, while
    // 1e13 is out of range.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--samples", "99999999999", good}, 2,
         "pixpower: --samples: takes a whole number from -2147483648 to 2147483647, not '99999999999' (see --help)\n"},
        {{"plan", "--size", "720x1280", "--top", "ten"}, 2,
         "pixpower: --top: takes a whole number from -2147483648 to 2147483647, not 'ten' (see --help)\n"},
        {{"--show-samples", "", good}, 2, "pixpower: --show-samples: takes a file name, not '' (see --help)\n"},
        {{"timeline", "--levels", "", good}, 2, "pixpower: --levels: takes a file name, not '' (see --help)\n"},
        {{"sweep", "--plot", "", good}, 2, "pixpower: --plot: takes a file name, not '' (see --help)\n"},
        {{"plan", "--size", "1440x3200", "--near", "2147483647"}, 2,
         "pixpower: ranking 536870912 counts from 1610612736 to 2147483647 is more than the 100001 plan ranks "
         "at once; give a narrower --range (see --help)\n"},
        {{"plan", "--size", "1440x3200", "--range", "1-100002"}, 2,
         "pixpower: ranking 100002 counts from 1 to 100002 is more than the 100001 plan ranks at once; give a "
         "narrower --range (see --help)\n"},
        // Usage errors come before anything is done or said: no warning, no library log line.
        {{"--samples", "-5", "--verbose", "--at", "-1", good}, 2,
         "pixpower: --at takes seconds from the start, not -1 (see --help)\n"},
        {{"timeline", "--samples", "-5", "--colour-matrix", "bt1", "--plot", "/no/such/dir/p.png", good}, 2,
         "pixpower: --colour-matrix takes bt601, bt709 or bt2020, not 'bt1' (see --help)\n"},
        {{"plan", "--size", "100x100", "--folds", "3"}, 2, "pixpower: --folds requires --target (see --help)\n"},
        {{"timeline", "--trace", path("t.json"), "--trace-offset", "1e-400", series}, 0, ""},
        {{"timeline", "--trace", path("t.json"), "--trace-offset", "4.9e-324", series}, 0, ""},
        {{"timeline", "--trace", path("t.json"), "--trace-offset", "1e13", series}, 2,
         "pixpower: --trace-offset: takes seconds from -10^12 to 10^12, not '1e13' (see --help)\n"},
        {{"\x1b[31m\nred.png"}, 1, "pixpower: \\x1B[31m\\x0Ared.png: No such file or directory\n"},
        {{"plan", "--size", "1440x3200", "--near", "200000", good}, 2,
         "pixpower: measuring 100001 counts from 150000 to 250000 on images means reading 2.00e+10 samples of "
         "each, more than the 150000000 plan takes; give a narrower --range (see --help)\n"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        // Equality, not a search, so an extra warning or log line beside the expected message also
        // fails the case.
        EXPECT_EQ(r.err, c.message);
    }
    // A huge base power is a number a person can read, not a row of 309 digits.
    const Outcome huge = run({"--self", "1e308", good});
    EXPECT_EQ(huge.status, 0);
    EXPECT_NE(huge.out.find("1.000e+308"), std::string::npos) << huge.out;
    for (size_t start = 0, end; (end = huge.out.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LT(end - start, 120u) << huge.out.substr(start, end - start);
    }
}

}  // namespace
}  // namespace pixpower
