#include "tools/pixpower/input/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/pixpower/base/failure.h"

namespace pixpower {

std::string readTextFile(const std::string& path, const std::string& kind, long limit) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw Failure(path, "is a directory, not " + kind);
        if (info.st_size > limit) {
            throw Failure(path, "is larger than " + kind + " can be (" + std::to_string(limit) + " bytes)");
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(path, strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw Failure(path, "read error");
    return text.str();
}

std::string withoutByteOrderMark(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

std::string trimmed(const std::string& text) {
    const size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return text.substr(a, text.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace pixpower
