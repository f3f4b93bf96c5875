// Test helpers for JSON trees: an owning pointer that releases the tree and
// printing into a std::string.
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

// Formatted or compact text of a node; nullopt when printing fails.
inline std::optional<std::string> PrintJson(const RtcJson *item, bool formatted = false)
{
    char *text = formatted ? RtcJsonPrint(item) : RtcJsonPrintUnformatted(item);
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string result(text);
    KAVO_FREE(text);
    return result;
}

}  // namespace dodada_test

#endif
