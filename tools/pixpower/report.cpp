/*
 * Turns estimates and the parameters they were made with into text on a stream, as an aligned
 * table, CSV or a JSON array. One switch picks the layout, and small helpers quote the names and
 * format the numbers for it. CSV and JSON carry each figure at full precision, while the table
 * rounds the difference. Nothing is kept between calls, and the stream's state is not checked
 * here.
 */
#include "tools/pixpower/report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace pixpower {
namespace {

// Text is quoted only when it holds a comma, a quote or a line break, and a quote inside is
// doubled: a"b becomes "a""b".
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned, so that bytes from 0x80 up, as in UTF-8 names, are not taken for control
    // characters below 0x20; they pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    snprintf(buf, sizeof(buf), "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string percent(double value) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%+.3f%%", value);
    return buf;
}

}  // namespace

std::string exactDouble(double value) {
    char buf[64];
    // to_chars ignores the locale, so the decimal mark stays a point, as JSON needs. It writes no
    // terminating null, hence the string built from the end pointer.
    const auto result = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, result.ptr);
}

void writeReport(std::ostream& out, Format format, const zelolun::PixPowerParams& p, int level,
                 const std::vector<ImageEstimate>& estimates) {
    switch (format) {
        case Format::Table: {
            out << "parameters: sampling " << p.sampling << ", self " << exactDouble(p.self)
                << ", r " << exactDouble(p.r) << ", g " << exactDouble(p.g) << ", b "
                << exactDouble(p.b) << ", mix " << exactDouble(p.mix) << ", level " << level << "\n";
            // Starts at the length of the heading "file". Names count for at most 200 bytes, so
            // one very long path does not push every row's columns far right.
            int fileWidth = 4;
            for (const ImageEstimate& e : estimates) {
                fileWidth = std::max(fileWidth, static_cast<int>(std::min<size_t>(e.file.size(), 200)));
            }
            auto row = [&](const std::string& file, const std::string& size, const std::string& sampled,
                           const std::string& full, const std::string& difference) {
                char line[512];
                snprintf(line, sizeof(line), " %11s %20s %20s %11s\n", size.c_str(), sampled.c_str(),
                         full.c_str(), difference.c_str());
                // The name is streamed past the fixed buffer, so a long one is not cut. The min
                // keeps the subtraction from wrapping when a name is wider than the column; that
                // row gets no padding.
                out << file << std::string(static_cast<size_t>(fileWidth) - std::min<size_t>(file.size(), fileWidth), ' ')
                    << line;
            };
            row("file", "size", "sampled", "full scan", "difference");
            for (const ImageEstimate& e : estimates) {
                row(e.file, std::to_string(e.width) + "x" + std::to_string(e.height),
                    exactDouble(e.sampled), exactDouble(e.fullScan), percent(e.differencePercent));
            }
            break;
        }
        case Format::Csv:
            out << "file,width,height,sampled,full_scan,difference_percent,sampling,self,r,g,b,mix,level\n";
            for (const ImageEstimate& e : estimates) {
                out << csvField(e.file) << ',' << e.width << ',' << e.height << ','
                    << exactDouble(e.sampled) << ',' << exactDouble(e.fullScan) << ','
                    << exactDouble(e.differencePercent) << ',' << p.sampling << ','
                    << exactDouble(p.self) << ',' << exactDouble(p.r) << ',' << exactDouble(p.g)
                    << ',' << exactDouble(p.b) << ',' << exactDouble(p.mix) << ',' << level << "\n";
            }
            break;
        case Format::Json:
            out << "[";
            for (size_t i = 0; i < estimates.size(); ++i) {
                const ImageEstimate& e = estimates[i];
                // The separator goes before each record, so none follows the last.
                out << (i == 0 ? "\n" : ",\n") << "  {\"file\": " << jsonString(e.file)
                    << ", \"width\": " << e.width << ", \"height\": " << e.height
                    << ", \"sampled\": " << exactDouble(e.sampled)
                    << ", \"full_scan\": " << exactDouble(e.fullScan)
                    << ", \"difference_percent\": " << exactDouble(e.differencePercent)
                    << ", \"parameters\": {\"sampling\": " << p.sampling
                    << ", \"self\": " << exactDouble(p.self) << ", \"r\": " << exactDouble(p.r)
                    << ", \"g\": " << exactDouble(p.g) << ", \"b\": " << exactDouble(p.b)
                    << ", \"mix\": " << exactDouble(p.mix) << ", \"level\": " << level << "}}";
            }
            // With no estimates the bracket opened above closes at once, giving [].
            out << (estimates.empty() ? "]\n" : "\n]\n");
            break;
    }
}

}  // namespace pixpower
