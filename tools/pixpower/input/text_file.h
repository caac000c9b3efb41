#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixpower {

// The whole of a small text file the user names (a levels file, power readings, a saved
// calibration): a directory is said to be one ("is a directory, not KIND"), and reading
// stops once more than `limit` bytes have come, whatever the file says of its size (a
// FIFO, a device without end). Throws Failure naming the file.
std::string readTextFile(const std::string& path, const std::string& kind, long limit);

// The same as bytes, for what is not text (an image). `onlyRegular`: a file named inside
// another (a screenshot series' row, a readings row) is read only when it is a regular
// file, and refused without waiting when it is a FIFO or a device.
std::vector<uint8_t> readFileBytes(const std::string& path, const std::string& kind, uint64_t limit,
                                   bool onlyRegular = false);

// The rest of what open descriptor `fd` gives after `start` (bytes already read from it),
// bounded as readTextFile is; `path` names it in the Failure.
std::string readRestOf(int fd, const std::string& path, const std::string& kind, long limit, std::string start);

// `text` without a leading UTF-8 byte-order mark, as spreadsheet programs write one.
std::string withoutByteOrderMark(const std::string& text);

// `text` without the spaces, tabs and carriage returns around it.
std::string trimmed(const std::string& text);

}  // namespace pixpower
