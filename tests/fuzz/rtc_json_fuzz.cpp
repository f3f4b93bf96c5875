// libFuzzer target for the JSON parser and printer: parses the input (which
// has no terminator), prints the tree in both forms, checks that the printed
// text parses again, and releases everything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/kavo_mem.h"
#include "support/rtc_json.h"

namespace {

// Parses text and prints it compactly again; aborts when the text, which the
// printer wrote, does not parse.
char *Reprint(const char *text)
{
    RtcJson *tree = RtcJsonParse(text);
    if (tree == nullptr) {
        std::abort();
    }
    char *printed = RtcJsonPrintUnformatted(tree);
    RtcJsonFree(tree);
    if (printed == nullptr) {
        std::abort();
    }
    return printed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RtcJson *tree = RtcJsonParseWithLength(reinterpret_cast<const char *>(data), size);
    if (tree == nullptr) {
        return 0;
    }
    char *formatted = RtcJsonPrint(tree);
    char *compact = RtcJsonPrintUnformatted(tree);
    RtcJsonFree(tree);
    if ((formatted == nullptr) != (compact == nullptr)) {
        std::abort();  // both forms print the same values
    }
    if (compact != nullptr) {
        // Control bytes print as "\u00xx", which reads back as plain text, so
        // the printed form is stable from the second round on.
        char *second = Reprint(compact);
        char *third = Reprint(second);
        char *fromFormatted = Reprint(formatted);
        if (std::strcmp(second, third) != 0 || std::strcmp(second, fromFormatted) != 0) {
            std::abort();
        }
        KAVO_FREE(second);
        KAVO_FREE(third);
        KAVO_FREE(fromFormatted);
    }
    KAVO_FREE(formatted);
    KAVO_FREE(compact);
    return 0;
}
