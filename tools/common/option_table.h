// The tools' command lines, each from one table of its options: reading
// them (--name value and --name=value alike), the errors, which name the
// option, and the options' lines of --help all come from that table.
#pragma once
#include <cstring>
#include <string>

#include "tool_error.h"

struct ToolOption {
    const char *name;  // "--out"
    const char *alias; // "-h", or null
    const char *value; // what it takes, as the help names it ("DIR"), or null for a flag
    int id;            // the tool's own number for it
    std::string help;  // its lines in --help, each ending in '\n'; "" for none
};

// The option at argv[*i] and its value (null for a flag), *i moved past
// what it took. Null with error set for an option the table lacks, a flag
// given a value, or a value missing; a word that is not an option is no
// concern of the table's (value holds it, and the result is null with no
// message: the caller decides).
inline const ToolOption *read_option(const ToolOption *table, int count, int argc, char **argv,
                                     int *i, const char **value, ToolError *error) {
    const char *arg = argv[*i];
    *value = nullptr;
    error->text[0] = 0;
    if (arg[0] != '-' || !arg[1]) {
        *value = arg;
        return nullptr;
    }
    // --name=value: the name is what stands before the first '='.
    const char *eq = std::strncmp(arg, "--", 2) == 0 ? std::strchr(arg, '=') : nullptr;
    const size_t length = eq ? static_cast<size_t>(eq - arg) : std::strlen(arg);
    const ToolOption *found = nullptr;
    for (int k = 0; k < count && !found; ++k) {
        const ToolOption &o = table[k];
        for (const char *n : {o.name, o.alias})
            if (n && std::strlen(n) == length && std::strncmp(n, arg, length) == 0) found = &o;
    }
    const std::string name(arg, length);
    if (!found) {
        tool_error(error, "unknown option '%s' (see --help)", arg);
        return nullptr;
    }
    if (!found->value) {
        if (eq) {
            tool_error(error, "option %s takes no value", name.c_str());
            return nullptr;
        }
        return found;
    }
    if (eq) {
        *value = eq + 1;
    } else if (*i + 1 >= argc) {
        tool_error(error, "option %s needs a value", name.c_str());
        return nullptr;
    } else {
        *value = argv[++*i];
    }
    return found;
}

// The options' lines of --help: each name and value, then its help from
// column `column` (two spaces on when the name reaches it); an option
// without help is read but not offered.
inline std::string options_help(const ToolOption *table, int count, size_t column) {
    std::string out;
    for (int k = 0; k < count; ++k) {
        const ToolOption &o = table[k];
        if (o.help.empty()) continue;
        std::string lead = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
        const std::string pad = std::string(column, ' ');
        size_t at = 0;
        bool first = true;
        while (at < o.help.size()) {
            const size_t end = o.help.find('\n', at);
            const std::string line = o.help.substr(at, end - at);
            if (first) {
                out += lead.size() + 2 <= column ? lead + std::string(column - lead.size(), ' ')
                                                 : lead + "  ";
            } else {
                out += pad;
            }
            out += line + "\n";
            first = false;
            at = end == std::string::npos ? o.help.size() : end + 1;
        }
    }
    return out;
}
