// Test helpers for JSON trees: an owning pointer that releases the tree,
// printing into a std::string, and taking over library-allocated texts.
#ifndef DODADA_TESTS_COMMON_JSON_TREE_H
#define DODADA_TESTS_COMMON_JSON_TREE_H

#include <memory>
#include <optional>
#include <string>

#include "support/kavo_mem.h"
#include "support/rtc_json.h"

namespace dodada_test {

struct JsonTreeDeleter {
    void operator()(RtcJson *item) const { RtcJsonFree(item); }
};
using JsonTree = std::unique_ptr<RtcJson, JsonTreeDeleter>;

// Takes ownership of a text the library allocated: its copy, or nullopt
// for null.
inline std::optional<std::string> TakeText(char *text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string result(text);
    KAVO_FREE(text);
    return result;
}

// Formatted or compact text of a node; nullopt when printing fails.
inline std::optional<std::string> PrintJson(const RtcJson *item, bool formatted = false)
{
    return TakeText(formatted ? RtcJsonPrint(item) : RtcJsonPrintUnformatted(item));
}

}  // namespace dodada_test

#endif
