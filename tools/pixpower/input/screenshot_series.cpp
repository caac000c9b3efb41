#include "tools/pixpower/input/screenshot_series.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/file_descriptor.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/input/text_file.h"

namespace pixpower {
namespace {

constexpr long kMaxSeriesFileBytes = 16L << 20;
constexpr char kHeader[] = "seconds,image";
// Microseconds: finer than any screenshot interval, and whole for every time written
// with up to six decimals.
constexpr AVRational kTimeBase{1, 1000000};

struct Shot {
    int64_t ticks;
    std::string image;  // empty on the last row
    int line;
};

std::vector<Shot> parseSeries(const std::string& path, const std::string& text) {
    std::istringstream in(withoutByteOrderMark(text));
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::vector<Shot> shots;
    std::string line;
    bool header = false;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!header) {
            if (line != kHeader) throw Failure(path, where + "expected the header seconds,image, not '" + excerpt(line) + "'");
            header = true;
            continue;
        }
        if (!shots.empty() && shots.back().image.empty()) {
            throw Failure(path, where + "a row after the end (the row with no image, line " +
                                    std::to_string(shots.back().line) + ")");
        }
        const size_t comma = line.find(',');
        if (comma == std::string::npos) throw Failure(path, where + "expected seconds,image, not '" + excerpt(line) + "'");
        const std::string when = trimmed(line.substr(0, comma)), image = trimmed(line.substr(comma + 1));
        double seconds = 0;
        if (!parseDecimal(when, &seconds) || seconds < 0 || seconds > 1e9) {
            throw Failure(path, where + "time '" + excerpt(when) + "' is not a number of seconds from 0 to 10^9");
        }
        const int64_t ticks = std::llround(seconds * kTimeBase.den);
        if (!shots.empty() && ticks <= shots.back().ticks) {
            throw Failure(path, where + "time " + excerpt(when) + " s does not come after the row before");
        }
        std::string resolved;
        if (!image.empty()) {
            const std::filesystem::path named(image);
            resolved = (named.is_absolute() || folder.empty() ? named : folder / named).string();
        }
        shots.push_back(Shot{ticks, resolved, number});
    }
    if (!header) throw Failure(path, "empty: expected the header seconds,image and a row per screenshot");
    if (shots.empty() || shots.front().image.empty()) throw Failure(path, "no screenshot rows");
    if (!shots.back().image.empty()) {
        throw Failure(path, "no end: the last row gives the time the last screenshot stops being shown, "
                            "with the image left empty (such as '12.5,')");
    }
    return shots;
}

class SeriesFrames : public FrameSource {
public:
    explicit SeriesFrames(const std::string& path)
        : path_(path), shots_(parseSeries(path, readTextFile(path, "a csv of seconds,image rows", kMaxSeriesFileBytes))) {
        // The first screenshot gives the size, as a recording's header does.
        first_ = std::make_shared<const RgbaImage>(loadImage(shots_[0].image));
        width_ = static_cast<int>(first_->width);
        height_ = static_cast<int>(first_->height);
    }

    Next next(SourceFrame* out, std::string* why) override {
        if (next_ + 1 >= shots_.size()) return Next::End;
        const Shot& shot = shots_[next_];
        std::shared_ptr<const RgbaImage> image = std::move(first_);
        if (!image) {
            try {
                image = std::make_shared<const RgbaImage>(loadImage(shot.image));
            } catch (const Failure& failure) {
                *why = "line " + std::to_string(shot.line) + ": " + failure.what();
                return Next::Damaged;
            }
        }
        out->frame = frameOfImage(image);
        out->ticks = shot.ticks - shots_[0].ticks;
        out->ownDuration = shots_[next_ + 1].ticks - shot.ticks;
        ++next_;
        return Next::Frame;
    }
    AVRational timeBase() const override { return kTimeBase; }
    int64_t declaredEnd() const override { return shots_.back().ticks - shots_[0].ticks; }
    std::string codecName() const override { return "screenshots"; }
    int width() const override { return width_; }
    int height() const override { return height_; }

private:
    std::string path_;
    std::vector<Shot> shots_;
    std::shared_ptr<const RgbaImage> first_;
    int width_ = 0, height_ = 0;
    size_t next_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> openScreenshotSeries(const std::string& path) {
    return std::make_unique<SeriesFrames>(path);
}

bool looksLikeScreenshotSeries(const std::string& path) {
    // Only a regular file is looked into: what a FIFO gives is gone once read.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    char head[32] = {};
    const ssize_t n = read(fd.get(), head, sizeof(head) - 1);
    if (n <= 0) return false;
    std::string text(head, static_cast<size_t>(n));
    text = withoutByteOrderMark(text);
    const size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string::npos && text.compare(start, sizeof(kHeader) - 1, kHeader) == 0;
}

}  // namespace pixpower
