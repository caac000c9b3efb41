/*
 * Builds the text of a manual page and of a bash completion script by reading the commands' CLI11
 * definitions back. Each top-level command is defined on a fresh CLI::App that is never parsed,
 * and both generators walk the resulting list for names, types and descriptions. The order of that
 * list matters: the estimate of images comes first, and a command group stands right before its
 * subcommands. The list also owns the apps, so it has to outlive the pointers taken from it. Text
 * from a definition is escaped for roff on its way into the page, while the script takes it as it
 * stands.
 */
#include "tools/pixpower/cli/command_reference.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "tools/pixpower/cli/cli.h"

namespace pixpower {
namespace {

// One command's definition: "" for the estimate of images, "calibrate fit" for a
// subcommand, each on an app of its own.
struct Defined {
    std::string name;
    // Null for a subcommand: its app belongs to the parent's app, which the parent's entry owns.
    std::unique_ptr<CLI::App> owner;
    // Not owned. It stays valid while the list that holds the owning entry lives, even if the
    // vector grows, because the app itself sits on the heap.
    const CLI::App* app;
};

std::vector<Defined> everyCommand() {
    std::vector<Defined> all;
    // The empty name goes first because manualPage takes its description from entry 0.
    std::vector<std::string> names = {""};
    for (const auto& command : commandNames()) names.push_back(command.first);
    for (const std::string& name : names) {
        auto app = std::make_unique<CLI::App>();
        // The returned runner is dropped, and with it the option values the flags are bound to
        // (addEstimateCommand keeps them alive through its runner alone). These apps may therefore
        // be read but not parsed.
        defineCommand(name, *app);
        // Taken before the unique_ptr is moved into the list; the move leaves the app at the same
        // address.
        const CLI::App* top = app.get();
        std::vector<const CLI::App*> subs;
        // Without a filter CLI11 returns the subcommands that were parsed, and nothing is parsed
        // here. A filter that accepts everything returns those that are defined.
        for (const CLI::App* sub : top->get_subcommands([](const CLI::App*) { return true; })) subs.push_back(sub);
        if (subs.empty()) {
            all.push_back(Defined{name, std::move(app), top});
            continue;
        }
        all.push_back(Defined{name, std::move(app), top});
        // Named with the parent's word in front, as in "calibrate fit", and placed straight after
        // the parent, which the page's "Its commands follow" counts on.
        for (const CLI::App* sub : subs) all.push_back(Defined{name + " " + sub->get_name(), nullptr, sub});
    }
    return all;
}

// Tells options from flags: if either maximum is zero, the page prints no type after the name and
// the completion does not wait for a value.
bool takesValue(const CLI::Option* o) { return o->get_type_size_max() > 0 && o->get_expected_max() > 0; }

// The values an option takes where its type names them ("table|csv|json").
std::vector<std::string> choicesOf(const CLI::Option* o) {
    std::vector<std::string> choices;
    const std::string type = o->get_type_name();
    // A type with no bar names no choices, and one with a space is taken for prose. Both give an
    // empty list, so the completion falls back to file names.
    if (type.find('|') == std::string::npos || type.find(' ') != std::string::npos) return choices;
    std::stringstream words(type);
    for (std::string word; std::getline(words, word, '|');) choices.push_back(word);
    return choices;
}

// Text for roff: backslashes escaped, a line's leading dot or quote guarded, and what is
// not ASCII (×, µ) as groff's \[uXXXX], which every man page renderer takes.
std::string roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A dot or quote in the first column would be read as a roff request and the line would
        // vanish; \& prints nothing but moves it off that column. Each call starts as if at a line
        // start, which does no harm in the middle of a line.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        lineStart = c == '\n';
        if (c >= 0x80) {
            // The lead byte gives the number of bytes that follow, and the mask below keeps its
            // payload bits. For × (C3 97) extra is 1, C3 & 1F is 3, and (3 << 6) | 17 makes D7,
            // written as \[u00D7].
            const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            uint32_t code = c & (0x3F >> extra);
            bool whole = extra > 0 && i + extra < text.size();
            for (int k = 1; whole && k <= extra; ++k) {
                const unsigned char next = static_cast<unsigned char>(text[i + k]);
                whole = (next & 0xC0) == 0x80;
                code = (code << 6) | (next & 0x3F);
            }
            // A stray or cut-off sequence becomes one question mark for this byte. The index does
            // not skip ahead, so the bytes after it are looked at on their own.
            if (!whole) {
                out += '?';
                continue;
            }
            char escaped[16];
            snprintf(escaped, sizeof(escaped), "\\[u%04X]", code);
            out += escaped;
            i += static_cast<size_t>(extra);
            continue;
        }
        // A plain hyphen may be rendered as a typographic one, which breaks options copied from
        // the page; \- keeps the ASCII character.
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += static_cast<char>(c);
    }
    return out;
}

// "pixpower plan [OPTIONS] [IMAGE...]", as --help's usage line says it.
std::string usageOf(const Defined& d) {
    std::string usage = "pixpower" + (d.name.empty() ? "" : " " + d.name) + " [OPTIONS]";
    for (const CLI::Option* o : d.app->get_options()) {
        if (!o->get_positional()) continue;
        // A positional that takes several values gets dots, and one that is not required gets
        // brackets, so the estimate's IMAGE comes out as [IMAGE...].
        const std::string name = o->get_name() + (o->get_expected_max() > 1 ? "..." : "");
        usage += " " + (o->get_required() ? name : "[" + name + "]");
    }
    return usage;
}

}  // namespace

std::string manualPage(const std::string& version) {
    std::ostringstream m;
    m << ".TH PIXPOWER 1 \"\" \"pixpower " << version << "\" \"User Commands\"\n";
    m << ".SH NAME\npixpower \\- display power of screenshots and screen recordings, as a phone estimates it\n";
    std::vector<Defined> commands = everyCommand();
    m << ".SH SYNOPSIS\n";
    for (const Defined& d : commands) {
        // A group has no usage of its own to show; its subcommands are separate entries and get
        // their lines here.
        if (!d.app->get_subcommands([](const CLI::App*) { return true; }).empty()) continue;
        m << ".nf\n" << roff(usageOf(d)) << "\n.fi\n";
    }
    m << ".SH DESCRIPTION\n" << roff(commands[0].app->get_description()) << "\n";
    m << ".PP\nEach command takes \\fB\\-\\-help\\fR for the same text as below. "
         "A table is rounded for people; csv and json are exact.\n";
    m << ".SH COMMANDS\n";
    for (const Defined& d : commands) {
        m << ".SS \"" << roff(d.name.empty() ? "pixpower IMAGE..." : "pixpower " + d.name) << "\"\n";
        m << roff(d.app->get_description()) << "\n";
        const bool group = !d.app->get_subcommands([](const CLI::App*) { return true; }).empty();
        if (group) {
            m << ".PP\nIts commands follow.\n";
            continue;
        }
        m << ".PP\n.nf\n" << roff(usageOf(d)) << "\n.fi\n";
        for (const CLI::Option* o : d.app->get_options()) {
            std::string names;
            for (const std::string& s : o->get_snames()) names += (names.empty() ? "" : ", ") + std::string("-") + s;
            for (const std::string& l : o->get_lnames()) names += (names.empty() ? "" : ", ") + std::string("--") + l;
            // A positional has neither short nor long names, so its plain name is used as the
            // heading.
            if (names.empty()) names = o->get_name();
            // .TP takes the next line as the tag and what follows as the indented text, so names
            // and type must stay on one line and the description must start a new one.
            m << ".TP\n\\fB" << roff(names) << "\\fR";
            if (takesValue(o) && !o->get_positional()) m << " \\fI" << roff(o->get_type_name()) << "\\fR";
            m << "\n" << roff(o->get_description()) << (o->get_required() ? " (required)" : "") << "\n";
        }
        if (!d.app->get_footer().empty()) m << ".PP\n" << roff(d.app->get_footer()) << "\n";
    }
    // From here on the text is already roff and does not pass through roff(), so dashes in the
    // commands are escaped by hand.
    m << ".SH EXAMPLES\n"
         ".PP\nThe screens of an app, each as the phone estimates it and over every pixel:\n"
         ".PP\n.nf\npixpower home.png settings.png\n.fi\n"
         ".PP\nA recording's power over time, drawn:\n"
         ".PP\n.nf\npixpower timeline \\-\\-plot flow\\-power.png flow.mp4\n.fi\n"
         ".PP\nA CI gate: the change's screens against the main branch's run, failing (exit status 3) on more "
         "than 10 % above their own:\n"
         ".PP\n.nf\npixpower \\-\\-format json main/*.png > main.json\n"
         "pixpower \\-\\-baseline main.json \\-\\-max\\-increase 10 \\-\\-format markdown pr/*.png >> \"$GITHUB_STEP_SUMMARY\"\n.fi\n"
         ".PP\nAn integrator's calibration from a power monitor's readings of the template's screens:\n"
         ".PP\n.nf\npixpower calibrate screens \\-\\-size 1080x2400 screens/\n"
         "pixpower calibrate fit \\-\\-write cal.json screens/measurements.csv\n"
         "pixpower \\-\\-calibration cal.json \\-\\-level 128 home.png\n.fi\n";
    m << ".SH EXIT STATUS\n"
         ".TP\n0\neverything asked was done\n"
         ".TP\n1\nan input could not be read or an output not written (the others are still done), or a "
         "timeline is incomplete\n"
         ".TP\n2\na usage error; nothing is done\n"
         ".TP\n3\nthe report is whole, but an input went over a budget (--max-power, --max-energy, --max-increase)\n";
    m << ".SH SEE ALSO\nThe README and docs/ of the source, installed in /usr/share/doc/pixpower.\n";
    return m.str();
}

std::string bashCompletion() {
    std::ostringstream b;
    b << "# bash completion for pixpower, made from its command definitions\n"
         "_pixpower() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command='' i\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case ${COMP_WORDS[i]} in\n";
    std::vector<Defined> commands = everyCommand();
    std::string topLevel = "--version";
    for (const auto& c : commandNames()) topLevel += " " + c.first;
    b << "      ";
    bool first = true;
    // Joins the names into one case pattern such as plan|sweep|timeline. The guard after it
    // accepts a command only as word 1, so in "pixpower home.png plan" the last word leaves the
    // estimate in force.
    for (const auto& c : commandNames()) {
        b << (first ? "" : "|") << c.first;
        first = false;
    }
    b << ") [ -z \"$command\" ] && [ \"$i\" -eq 1 ] && command=${COMP_WORDS[i]} ;;\n"
         "      screens|fit) [ \"$command\" = calibrate ] && command=\"calibrate ${COMP_WORDS[i]}\" ;;\n"
         "    esac\n"
         "  done\n"
         "  local options='' words='' values=''\n"
         "  case $command in\n";
    for (const Defined& d : commands) {
        std::string options, valued, choices;
        for (const CLI::Option* o : d.app->get_options()) {
            if (o->get_positional()) continue;
            for (const std::string& l : o->get_lnames()) {
                const std::string name = "--" + l;
                options += (options.empty() ? "" : " ") + name;
                if (!takesValue(o)) continue;
                // Collects the options that expect a value into one case pattern, matched against
                // the word before the cursor.
                valued += (valued.empty() ? "" : "|") + name;
                std::string list;
                for (const std::string& c : choicesOf(o)) list += (list.empty() ? "" : " ") + c;
                if (!list.empty()) choices += "        " + name + ") values='" + list + "' ;;\n";
            }
        }
        std::string subs;
        for (const CLI::App* sub : d.app->get_subcommands([](const CLI::App*) { return true; })) {
            subs += (subs.empty() ? "" : " ") + sub->get_name();
        }
        b << "    '" << d.name << "')\n";
        b << "      options='" << options << "'\n";
        if (!subs.empty()) b << "      words='" << subs << "'\n";
        // Command names are offered only for the first word, the one place where they are read as
        // commands.
        if (d.name.empty()) b << "      [ \"$COMP_CWORD\" -eq 1 ] && words='" << topLevel << "'\n";
        if (!valued.empty()) {
            // The choices must precede the general arm: bash runs the first arm that matches, so
            // the other way round --format would offer file names instead of its formats.
            b << "      case $prev in\n" << choices;
            b << "        " << valued << ") [ -z \"$values\" ] && { COMPREPLY=($(compgen -f -- \"$cur\")); return; } ;;\n";
            b << "      esac ;;\n";
        } else {
            b << "      ;;\n";
        }
    }
    // Precedence when completing: the fixed values of the option before the cursor, then option
    // names if the word starts with a dash, then command words, then files. A bare calibrate
    // offers its subcommands without file names.
    b << "  esac\n"
         "  if [ -n \"$values\" ]; then COMPREPLY=($(compgen -W \"$values\" -- \"$cur\")); return; fi\n"
         "  if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"$options\" -- \"$cur\")); return; fi\n"
         "  if [ -n \"$words\" ] && [[ $command != calibrate\\ * ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\") $(compgen -f -- \"$cur\"))\n"
         "    [ \"$command\" = calibrate ] && COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "}\n"
         "complete -o filenames -F _pixpower pixpower\n";
    return b.str();
}

}  // namespace pixpower
