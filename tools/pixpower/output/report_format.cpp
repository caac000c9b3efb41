#include "tools/pixpower/output/report_format.h"

#include <stdexcept>

namespace pixpower {

void writeInFormat(std::ostream& out, Format format, const FormatWriters& writers) {
    const std::function<void(std::ostream&)>* writer = nullptr;
    switch (format) {
        case Format::Table: writer = &writers.table; break;
        case Format::Csv: writer = &writers.csv; break;
        case Format::Json: writer = &writers.json; break;
    }
    // --format offers a command's formats only: another is the caller's fault.
    if (writer == nullptr || !*writer) throw std::logic_error("a report written in a format it does not have");
    (*writer)(out);
}

}  // namespace pixpower
