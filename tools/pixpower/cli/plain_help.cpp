#include "tools/pixpower/cli/plain_help.h"

#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace pixpower {
namespace {

// The option's opts column: its value's name, "..." for several, as CLI11 writes it but
// for what it needs and excludes.
class PlainFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* opt) const override {
        std::stringstream out;
        if (!opt->get_option_text().empty()) return " " + opt->get_option_text();
        if (opt->get_type_size() != 0) {
            if (!opt->get_type_name().empty()) out << " " << get_label(opt->get_type_name());
            if (opt->get_expected_max() == CLI::detail::expected_max_vector_size) out << " ...";
            else if (opt->get_expected_min() > 1) out << " x " << opt->get_expected();
            if (opt->get_required()) out << " " << get_label("REQUIRED");
        }
        return out.str();
    }
};

// "INT:INT in [0 - 255]" → "0-255", "FLOAT:NUMBER:SECONDS" → "SECONDS", "TEXT:FILE" →
// "FILE": the last word the checks give, or the range; a name of our own stays.
std::string plainName(const std::string& full) {
    static const std::regex range(R"(in \[(-?[0-9.]+) - (-?[0-9.]+)\])");
    std::smatch m;
    if (std::regex_search(full, m, range)) return m[1].str() + "-" + m[2].str();
    const size_t colon = full.rfind(':');
    std::string last = colon == std::string::npos ? full : full.substr(colon + 1);
    if (last == "INT") return "N";
    if (last == "FLOAT") return "NUMBER";
    return last;
}

void plainOptions(CLI::App& app) {
    for (CLI::Option* opt : app.get_options()) {
        if (opt->get_type_size() == 0) continue;
        // A positional is named by itself ("RECORDING ...").
        const std::string name = opt->get_positional() ? "" : plainName(opt->get_type_name());
        // The checks stay; only their names leave the help.
        for (int i = 0;; ++i) {
            CLI::Validator* v = nullptr;
            try {
                v = opt->get_validator(i);
            } catch (const CLI::OptionNotFound&) {
                break;
            }
            if (v == nullptr) break;
            v->description("");
        }
        opt->type_name(name);
    }
    for (CLI::App* sub : app.get_subcommands({})) plainOptions(*sub);
}

void plainFormatters(CLI::App& app, const std::shared_ptr<CLI::FormatterBase>& formatter) {
    app.formatter(formatter);
    for (CLI::App* sub : app.get_subcommands({})) plainFormatters(*sub, formatter);
}

}  // namespace

void plainHelp(CLI::App& app) {
    plainOptions(app);
    plainFormatters(app, std::make_shared<PlainFormatter>());
}

}  // namespace pixpower
