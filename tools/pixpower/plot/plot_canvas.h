#pragma once

// What every picture shares: a PLplot stream of its own, drawn into memory and written to
// its file whole, and the text PLplot can draw. For the plot writers of this folder only.
#include <fcntl.h>
#include <plplot/plplot.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pixpower/base/failure.h"

namespace pixpower {

// One PLplot stream for one picture, ended on every path.
class PlotStream {
public:
    PlotStream() {
        plgstrm(&previous_);
        plmkstrm(&stream_);
    }
    ~PlotStream() {
        plend1();
        plsstrm(previous_);
    }
    PlotStream(const PlotStream&) = delete;
    PlotStream& operator=(const PlotStream&) = delete;

private:
    PLINT previous_ = 0;
    PLINT stream_ = 0;
};

// Colour-blind-safe series colours (Okabe and Ito), palette entries 3 on.
extern const int kColours[6][3];
constexpr size_t kPalette = 6;

// What PLplot's PNG driver writes, kept in memory, so that the picture is written to its
// file through the one output writer. PLplot may close the stream it was given, or not.
class MemoryStream {
public:
    MemoryStream() {
        cookie_io_functions_t io{};
        io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
            static_cast<MemoryStream*>(cookie)->bytes_.append(data, size);
            return static_cast<ssize_t>(size);
        };
        io.close = [](void* cookie) {
            static_cast<MemoryStream*>(cookie)->closed_ = true;
            return 0;
        };
        file_ = fopencookie(this, "w", io);
        if (file_ == nullptr) throw Failure("out of memory");
    }
    ~MemoryStream() {
        if (!closed_) fclose(file_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    FILE* file() const { return file_; }
    // Everything written, once PLplot is done with the stream.
    std::string take() {
        if (!closed_) fclose(file_);
        closed_ = true;
        return std::move(bytes_);
    }

private:
    FILE* file_ = nullptr;
    bool closed_ = false;
    std::string bytes_;
};

// PLplot ends the process when it cannot learn the working folder (it lists folders for
// temporary files). Where that folder was removed, PLplot works from / and the folder is
// taken back afterwards, so that later relative names still mean what they meant.
class KnownWorkingFolder {
public:
    KnownWorkingFolder() {
        std::vector<char> cwd(PATH_MAX + 1);
        if (getcwd(cwd.data(), cwd.size()) != nullptr) return;
        previous_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (previous_ >= 0 && chdir("/") != 0) {
            close(previous_);
            previous_ = -1;
        }
    }
    ~KnownWorkingFolder() {
        if (previous_ < 0) return;
        if (fchdir(previous_) != 0) {
            // the folder is as gone as it was; nothing relative can be made there anyway
        }
        close(previous_);
    }
    KnownWorkingFolder(const KnownWorkingFolder&) = delete;
    KnownWorkingFolder& operator=(const KnownWorkingFolder&) = delete;

private:
    int previous_ = -1;
};

// A PNG of `geometry` ("1400x800") into `file` on a white ground, the palette set: 1 black,
// 2 the grid's grey, 3 on the series' colours, 15 the right axis's grey.
void startPicture(FILE* file, const char* geometry = "1400x800");

// Text as PLplot draws it literally: valid UTF-8 (its fonts take nothing else), '#'
// doubled (alone it starts PLplot's escape sequences), control bytes shown as '?'.
std::string plotText(const std::string& text);

// A drawn picture written to `path`: cairo does not report a failed write, so it is
// decoded before it is written.
void writePicture(const std::string& path, MemoryStream& memory);

// Throws Failure naming `path` where PLplot's cairo PNG driver is missing.
void requireDriver(const std::string& path);

}  // namespace pixpower
