#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pixpower/records/text_table.h"

namespace pixpower {
namespace {

// Columns as wide as their widest cell (heads included), numbers on the right, a short row
// ending in its reason without stretching the columns it spans, and no trailing blanks.
TEST(TextTable, ColumnsTakeTheirWidestCell) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> rows;
        std::string table;
    };
    const std::vector<TextColumn> columns = {{"level", true}, {"error"}, {"kept"}};
    const Case cases[] = {
        {"no rows: the heads alone", {}, "  level  error  kept\n"},
        {"a cell wider than its head",
         {{"26", "0.51% / 2.08%", "yes"}, {"255", "1.95%", "no: too far"}},
         "  level  error          kept\n"
         "     26  0.51% / 2.08%  yes\n"
         "    255  1.95%          no: too far\n"},
        {"a short row's reason spans the columns without widening them",
         {{"10", "none: the screens do not determine it"}, {"128", "1%", "yes"}},
         "  level  error  kept\n"
         "     10  none: the screens do not determine it\n"
         "    128  1%     yes\n"},
        {"a wide number widens its column on the left",
         {{"1234567", "-", "yes"}},
         "    level  error  kept\n"
         "  1234567  -      yes\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(textTable(columns, c.rows, "  "), c.table) << c.what;
}

}  // namespace
}  // namespace pixpower
