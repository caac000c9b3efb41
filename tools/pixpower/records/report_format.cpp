/*
 * Picks the writer for the requested format and calls only the callback that format needs, so a
 * report's records or document are not built for a table.
 */
#include "tools/pixpower/records/report_format.h"

#include <stdexcept>

namespace pixpower {

void writeInFormat(std::ostream& out, Format format, const FormatWriters& writers) {
    // --format offers a command's formats only: another is the caller's fault.
    auto missing = [] { throw std::logic_error("a report written in a format it does not have"); };
    switch (format) {
        case Format::Table:
            if (!writers.table) missing();
            writers.table(out);
            return;
        case Format::Csv:
            if (!writers.records) missing();
            writeCsvRecords(out, writers.records());
            return;
        case Format::Markdown:
            if (!writers.records) missing();
            writeMarkdownRecords(out, writers.records());
            return;
        case Format::Json:
            // The document wins when both are set; a report with only a document has json but
            // neither csv nor Markdown.
            if (writers.document) writeJsonDocument(out, writers.document());
            else if (writers.records) writeJsonRecords(out, writers.records());
            else missing();
            return;
    }
}

}  // namespace pixpower
