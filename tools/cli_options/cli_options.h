// A program's options as a table: each entry names its option, the value it
// takes (none for a switch) and what it does, and applies its value. Parse
// walks the command line through the table; a bad argument (unknown option,
// missing or malformed value) ends the walk with a message that names it.
// Usage prints the same table, so an added entry is parsed and described at
// once. The value checkers below give the reason a value is refused.
#ifndef DODADA_TOOLS_CLI_OPTIONS_CLI_OPTIONS_H
#define DODADA_TOOLS_CLI_OPTIONS_CLI_OPTIONS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cli {

struct Option {
    std::string name;   // "--port"
    std::string value;  // "N"; empty for a switch
    std::string help;   // one line of the usage
    // Applies the value (empty for a switch); false with *why when the value
    // is refused.
    std::function<bool(const std::string &value, std::string *why)> apply;
};

enum class Parsed {
    kRun,   // every argument applied
    kHelp,  // --help or -h: print the usage, exit status 0
    kBad,   // *error names the bad argument: exit status 2
};

// Applies argv[1..argc) through the table; no positional argument is taken.
Parsed Parse(const std::vector<Option> &options, int argc, const char *const *argv, std::string *error);

// "usage: PROGRAM [OPTION]...", the summary, one line per option, the notes.
std::string Usage(const std::string &program, const std::string &summary, const std::vector<Option> &options,
                  const std::string &notes);

// A whole decimal number from min to max (no sign, no spaces, no suffix).
bool ParseUnsigned(const std::string &text, uint64_t min, uint64_t max, uint64_t *out, std::string *why);
// A decimal number (fraction allowed) from min to max.
bool ParseDecimal(const std::string &text, double min, double max, double *out, std::string *why);
// "WxH", each from 1 to max.
bool ParseSize(const std::string &text, unsigned max, unsigned *width, unsigned *height, std::string *why);
// A dotted IPv4 address.
bool ParseIpv4(const std::string &text, std::string *why);

}  // namespace cli

#endif
