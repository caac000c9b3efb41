/*
 * Turns a csv of times and image paths into a FrameSource. The text is parsed whole into a list of
 * shots, an image cache is built over that list, and the source then walks it by index, decoding
 * an image when its frame is asked for. The parser settles that times rise strictly and that the
 * end row alone has no image; the cache and the source rely on this without checking again. The
 * other functions look at a file's first bytes, or list its images, without building a source.
 */
#include "tools/pixpower/input/screenshot_series.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <filesystem>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/file_descriptor.h"
#include "tools/pixpower/base/links.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/input/text_file.h"
#include "tools/pixpower/input/text_rows.h"

namespace pixpower {
namespace {

constexpr char kHeader[] = "seconds,image";
// Microseconds: finer than any screenshot interval, and whole for every time written
// with up to six decimals.
constexpr AVRational kTimeBase{1, 1000000};

struct Shot {
    int64_t ticks;
    std::string image;  // empty on the last row
    int line;
};

// Lowers the line alone, so kHeader must itself stay in lower case. `Seconds,Image` matches;
// `seconds, image` is one character too long and does not.
bool isHeader(const std::string& line) {
    if (line.size() != sizeof(kHeader) - 1) return false;
    for (size_t i = 0; i < line.size(); ++i) {
        // tolower is undefined for a negative value, which a byte above 0x7F is where char is
        // signed.
        if (std::tolower(static_cast<unsigned char>(line[i])) != kHeader[i]) return false;
    }
    return true;
}

// The folder the csv's rows are relative to: its own, or, where its name is a link, that
// of the file the link leads to (the rows were written beside the images).
std::filesystem::path rowsFolder(const std::string& path) {
    // A pipe's rows (a csv through <(...)) are relative to the working folder.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    // The parent_path of a bare file name is empty, which parseSeries also takes as the working
    // folder.
    return std::filesystem::path(followLinks(path, path)).parent_path();
}

// Checks each row against the last one kept, so what is returned has at least two entries, with an
// image on each but the last. SeriesFrames reads shots_[0] and shots_[next_ + 1] on the strength
// of that.
std::vector<Shot> parseSeries(const std::string& path, const std::string& text) {
    const std::filesystem::path folder = rowsFolder(path);
    std::vector<Shot> shots;
    bool header = false;
    for (const TextRow& row : textRows(text)) {
        const std::string& line = row.line;
        const std::string where = lineWord(row);
        if (!header) {
            if (!isHeader(line)) throw Failure(path, where + "expected the header seconds,image, not '" + excerpt(line) + "'");
            header = true;
            continue;
        }
        // Any row after the end row fails here, a second end row included, so an empty image can
        // only be the last entry.
        if (!shots.empty() && shots.back().image.empty()) {
            throw Failure(path, where + "a row after the end (the row with no image, line " +
                                    std::to_string(shots.back().line) + ")");
        }
        // Only the first comma splits, so a path may hold commas: `1.5,a,b.png` is the image
        // `a,b.png` at 1.5 s.
        const size_t comma = line.find(',');
        if (comma == std::string::npos) throw Failure(path, where + "expected seconds,image, not '" + excerpt(line) + "'");
        const std::string when = trimmed(line.substr(0, comma)), image = trimmed(line.substr(comma + 1));
        double seconds = 0;
        // The upper bound keeps ticks within 10^15, which both int64_t and a double hold exactly.
        if (!parseDecimal(when, &seconds) || seconds < 0 || seconds > 1e9) {
            throw Failure(path, where + "time '" + excerpt(when) + "' is not a number of seconds from 0 to 10^9");
        }
        const int64_t ticks = std::llround(seconds * kTimeBase.den);
        // Compared after rounding: 1.0000001 and 1.0000004 both become 1000000 ticks, so the
        // second is refused rather than giving a frame of no duration.
        if (!shots.empty() && ticks <= shots.back().ticks) {
            throw Failure(path, where + "time " + excerpt(when) + " s does not come after the row before (line " +
                                    std::to_string(shots.back().line) + "), in whole microseconds");
        }
        std::string resolved;
        if (!image.empty()) {
            // Only the name is worked out here; whether the file exists shows when its row is
            // loaded.
            const std::filesystem::path named(image);
            resolved = (named.is_absolute() || folder.empty() ? named : folder / named).string();
        }
        shots.push_back(Shot{ticks, resolved, row.number});
    }
    if (!header) throw Failure(path, "empty: expected the header seconds,image and a row per screenshot");
    if (shots.empty() || shots.front().image.empty()) throw Failure(path, "no screenshot rows");
    if (!shots.back().image.empty()) {
        throw Failure(path, "no end: the last row gives the time the last screenshot stops being shown, "
                            "with the image left empty (such as '12.5,')");
    }
    return shots;
}

// The screenshots of the rows, each read once while rows to come still name it: kept by
// the file (device and inode), so that two spellings of one file are one, up to a bound on
// what is held at once.
class ShotImages {
public:
    // Later rows overwrite earlier ones in lastUse_: rows a, b, a leave a at 2 and b at 1. The end
    // row is left out, so keys_ is one shorter than `shots`, and image() and passed() take only
    // the index of a row with an image.
    explicit ShotImages(const std::vector<Shot>& shots) {
        for (size_t i = 0; i + 1 < shots.size(); ++i) {
            const std::optional<FileKey> key = keyOf(shots[i].image);
            // A file without a key is never held: it is loaded again for each row that names it.
            keys_.push_back(key);
            if (key) lastUse_[*key] = i;
        }
    }

    // Row `i`'s image; throws Failure (naming the image) when it cannot be read.
    std::shared_ptr<const RgbaImage> image(const std::vector<Shot>& shots, size_t i) {
        const std::optional<FileKey>& key = keys_[i];
        std::shared_ptr<const RgbaImage> got;
        if (key) {
            const auto held = held_.find(*key);
            if (held != held_.end()) got = held->second;
        }
        if (!got) {
            got = std::make_shared<const RgbaImage>(loadImage(shots[i].image, nullptr, true));
            // An image that would pass the bound is still returned, just not kept, and is decoded
            // again at its next row. Nothing already held is dropped to make room.
            if (key && lastUse_[*key] > i && heldBytes_ + got->rgba.size() <= kMostHeldBytes) {
                held_[*key] = got;
                heldBytes_ += got->rgba.size();
            }
        }
        // May drop the cache's reference; `got` keeps the pixels alive for the caller.
        passed(i);
        return got;
    }
    // Row `i` is done with, whether its image was read or not.
    void passed(size_t i) {
        const std::optional<FileKey>& key = keys_[i];
        // Only the last row naming a file frees it, so rows must be gone through in order. A
        // skipped row has to come here too, or an image whose last row is skipped would stay held.
        if (!key || lastUse_[*key] != i) return;
        const auto held = held_.find(*key);
        // Not held when it did not fit, or when no row before had it loaded.
        if (held == held_.end()) return;
        heldBytes_ -= held->second->rgba.size();
        held_.erase(held);
    }

private:
    using FileKey = std::pair<dev_t, ino_t>;
    // Bounds the sum of rgba.size() over held_: the decoded pixels, not the files' sizes. An image
    // that only a caller still holds is not counted.
    static constexpr size_t kMostHeldBytes = size_t{1} << 30;
    static std::optional<FileKey> keyOf(const std::string& path) {
        struct stat info;
        // stat follows links, so a link and its target get the same key.
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        return FileKey{info.st_dev, info.st_ino};
    }
    std::vector<std::optional<FileKey>> keys_;
    std::map<FileKey, size_t> lastUse_;
    std::map<FileKey, std::shared_ptr<const RgbaImage>> held_;
    size_t heldBytes_ = 0;
};

class SeriesFrames : public FrameSource {
public:
    SeriesFrames(const std::string& path, const std::string& text)
        : path_(path), shots_(parseSeries(path, text)), images_(shots_) {
        // The first screenshot gives the size, as a recording's header does.
        try {
            // Kept for the first take(), so that row 0 is not decoded twice.
            first_ = images_.image(shots_, 0);
        } catch (const Failure& failure) {
            // Thrown anew so that the message names the csv and its line before the image's own
            // failure.
            throw Failure(path, "line " + std::to_string(shots_[0].line) + ": " + failure.what());
        }
        width_ = static_cast<int>(first_->width);
        height_ = static_cast<int>(first_->height);
    }

    Next next(SourceFrame* out, std::string* why) override { return take(out, why, true); }
    Next skip(SourceFrame* out, std::string* why) override { return take(out, why, false); }
    AVRational timeBase() const override { return kTimeBase; }
    // Ticks count from the first row. Rows at 2, 2.5 and 4 s (the end) give origin() 2, frames at
    // 0 and 500000 lasting 500000 and 1500000, and a declared end of 2000000.
    int64_t declaredEnd() const override { return shots_.back().ticks - shots_[0].ticks; }
    double origin() const override { return static_cast<double>(shots_[0].ticks) / kTimeBase.den; }
    std::string codecName() const override { return "screenshots"; }
    int width() const override { return width_; }
    int height() const override { return height_; }

private:
    Next take(SourceFrame* out, std::string* why, bool pixels) {
        // Stops one entry early, as the end row only closes the frame before it: three entries
        // give two frames, then End on every further call.
        if (next_ + 1 >= shots_.size()) return Next::End;
        const Shot& shot = shots_[next_];
        // Holds an image on the first call alone, when next_ is 0; a moved-from shared_ptr is
        // null, so later calls go to the cache.
        std::shared_ptr<const RgbaImage> image = std::move(first_);
        if (!image && pixels) {
            try {
                image = images_.image(shots_, next_);
            } catch (const Failure& failure) {
                *why = "line " + std::to_string(shot.line) + ": " + failure.what();
                // next_ has not moved, so this row is still the current one: a skip() now gives
                // its time without pixels.
                return Next::Damaged;
            }
        }
        if (!pixels) images_.passed(next_);
        out->frame = image && pixels ? frameOfImage(image) : nullptr;
        out->ticks = shot.ticks - shots_[0].ticks;
        out->ownDuration = shots_[next_ + 1].ticks - shot.ticks;
        ++next_;
        return Next::Frame;
    }

    std::string path_;
    // Must be declared before images_, whose constructor reads it: members are initialised in the
    // order of declaration.
    std::vector<Shot> shots_;
    ShotImages images_;
    std::shared_ptr<const RgbaImage> first_;
    int width_ = 0, height_ = 0;
    size_t next_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> openScreenshotSeries(const std::string& path) {
    return openScreenshotSeries(path, readTextFile(path, "a csv of seconds,image rows", kMaxSeriesFileBytes));
}

// Parsing and the first image's loading happen in the constructor, so their Failures come from
// this call.
std::unique_ptr<FrameSource> openScreenshotSeries(const std::string& path, const std::string& text) {
    return std::make_unique<SeriesFrames>(path, text);
}

// Passes over a byte-order mark and blank lines as textRows does, then compares 13 bytes only:
// `seconds,images` passes here and is refused by parseSeries. A `head` that ends within the header
// gives false.
bool startsLikeScreenshotSeries(const std::string& head) {
    const std::string text = withoutByteOrderMark(head);
    const size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string::npos && isHeader(text.substr(start, sizeof(kHeader) - 1));
}

// Gives the resolved paths in row order, a file named by several rows as many times.
std::vector<std::string> seriesImages(const std::string& path) {
    std::vector<std::string> images;
    if (!looksLikeScreenshotSeries(path)) return images;
    try {
        for (const Shot& shot : parseSeries(path, readTextFile(path, "a csv of seconds,image rows", kMaxSeriesFileBytes))) {
            if (!shot.image.empty()) images.push_back(shot.image);
        }
    } catch (const Failure&) {
        images.clear();  // said when the series is read
    }
    return images;
}

bool looksLikeScreenshotSeries(const std::string& path) {
    // Only a regular file is looked into: what a FIFO gives is gone once read.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    char head[32] = {};
    // At most 31 bytes: 3 for a byte-order mark and 13 for the header leave 15 for blanks before
    // it.
    const ssize_t n = read(fd.get(), head, sizeof(head) - 1);
    if (n <= 0) return false;
    return startsLikeScreenshotSeries(std::string(head, static_cast<size_t>(n)));
}

}  // namespace pixpower
