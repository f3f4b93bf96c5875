// The option table's parser and usage, and the value checkers.
#include "cli_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

// The pointer points into the caller's table, so it stays valid only while that vector is
// unchanged. Names match exactly, and the first of two equal names wins.
const Option *Find(const std::vector<Option> &options, const std::string &name)
{
    for (const Option &option : options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

bool AllDigits(const std::string &text)
{
    // An empty text would pass the loop below without a single check.
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Both bounds are part of the range, matching the tests in ParseUnsigned.
std::string Range(uint64_t min, uint64_t max)
{
    return std::to_string(min) + " to " + std::to_string(max);
}

}  // namespace

// Options are applied as they are met, so those before a bad argument have already taken effect
// when kBad comes back, and a repeated option is applied again each time. Help ends the walk at
// once, leaving later arguments unchecked.
Parsed Parse(const std::vector<Option> &options, int argc, const char *const *argv, std::string *error)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return Parsed::kHelp;
        }
        // "--name=value" as well as "--name value".
        std::string inlineValue;
        bool hasInline = false;
        const size_t equals = arg.find('=');
        // Only the first equals sign splits: "--name=a=b" gives the name "--name" and the value
        // "a=b". The value has to be copied out before resize cuts it off.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = arg.substr(equals + 1);
            arg.resize(equals);
            hasInline = true;
        }
        const Option *option = Find(options, arg);
        if (option == nullptr) {
            *error = arg.rfind("-", 0) == 0 ? "unknown option " + arg : "unexpected argument \"" + arg + "\"";
            return Parsed::kBad;
        }
        std::string value;
        if (!option->value.empty()) {
            // The flag, not the text, tells whether a value was given, so "--name=" passes an
            // empty value to apply instead of taking the next argument.
            if (hasInline) {
                value = inlineValue;
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it looks like, even one starting with a
                // dash; the increment keeps the loop from parsing it as an option.
                value = argv[++i];
            } else {
                *error = arg + " needs a value (" + option->value + ")";
                return Parsed::kBad;
            }
        } else if (hasInline) {
            *error = arg + " takes no value";
            return Parsed::kBad;
        }
        std::string why;
        if (!option->apply(value, &why)) {
            *error = option->value.empty() ? arg + ": " + why : arg + " " + value + ": " + why;
            return Parsed::kBad;
        }
    }
    return Parsed::kRun;
}

std::string Usage(const std::string &program, const std::string &summary, const std::vector<Option> &options,
                  const std::string &notes)
{
    std::string text = "usage: " + program + " [OPTION]...\n" + summary + "\n";
    // The first pass finds the widest head, the second pads to it. With heads "--port N" (8) and
    // "--help" (6) the padding is 2 and 4 spaces, so both help texts start in the same column.
    size_t width = 0;
    std::vector<std::string> heads;
    for (const Option &option : options) {
        heads.push_back(option.value.empty() ? option.name : option.name + " " + option.value);
        width = std::max(width, heads.back().size());
    }
    heads.emplace_back("--help");
    width = std::max(width, heads.back().size());
    for (size_t i = 0; i < heads.size(); i++) {
        // The one index past the table is the "--help" row added above.
        const std::string &help = i < options.size() ? options[i].help : "print this text and exit";
        text += "  " + heads[i] + std::string(width + 2 - heads[i].size(), ' ') + help + "\n";
    }
    if (!notes.empty()) {
        text += notes + "\n";
    }
    return text;
}

bool ParseUnsigned(const std::string &text, uint64_t min, uint64_t max, uint64_t *out, std::string *why)
{
    // strtoull by itself would skip leading spaces and accept a sign, turning "-1" into a huge
    // value.
    if (!AllDigits(text)) {
        *why = "not a whole number (" + Range(min, max) + ")";
        return false;
    }
    // strtoull sets errno only on failure, so an old ERANGE would refuse a good number. On
    // overflow it returns the largest value, which a max of that size would let through without
    // the errno test.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < min || value > max) {
        *why = "out of range (" + Range(min, max) + ")";
        return false;
    }
    *out = value;
    return true;
}

bool ParseDecimal(const std::string &text, double min, double max, double *out, std::string *why)
{
    // Formatted in one step: "(" + std::to_string(...) draws a false
    // -Wrestrict from GCC 12 at -O3.
    char range[96];
    (void)std::snprintf(range, sizeof(range), "(%g to %g)", min, max);
    char *end = nullptr;
    errno = 0;
    // strtod skips leading spaces, so one is refused here. NAN stands for refused text, which also
    // leaves end null.
    const double value = text.empty() || text[0] == ' ' ? NAN : std::strtod(text.c_str(), &end);
    // The end test refuses trailing text such as "1.5x".
    if (std::isnan(value) || end == nullptr || *end != '\0' || errno == ERANGE) {
        *why = std::string("not a number ") + range;
        return false;
    }
    // An infinity spelled out in the text gets past strtod and is stopped here by a finite bound.
    if (!(value >= min && value <= max)) {
        *why = std::string("out of range ") + range;
        return false;
    }
    *out = value;
    return true;
}

// The outputs are written only once both halves pass. In "640x480x2" the height is "480x2", which
// fails the digit check.
bool ParseSize(const std::string &text, unsigned max, unsigned *width, unsigned *height, std::string *why)
{
    const size_t x = text.find('x');
    uint64_t w = 0;
    uint64_t h = 0;
    std::string ignored;
    if (x == std::string::npos || !ParseUnsigned(text.substr(0, x), 1, max, &w, &ignored) ||
        !ParseUnsigned(text.substr(x + 1), 1, max, &h, &ignored)) {
        *why = "not a size WxH (width and height from 1 to " + std::to_string(max) + ")";
        return false;
    }
    *width = static_cast<unsigned>(w);
    *height = static_cast<unsigned>(h);
    return true;
}

bool ParseIpv4(const std::string &text, std::string *why)
{
    // The converted address is dropped; only the verdict of inet_pton counts, and it returns 1
    // just for a valid address.
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        *why = "not an IPv4 address";
        return false;
    }
    return true;
}

}  // namespace cli
