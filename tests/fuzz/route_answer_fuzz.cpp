// libFuzzer target for the route-service client's cache text reader: the
// head lines (names, numbers, status) and the JSON answer body, as the client
// reads them from its cache file. Each input is read as a whole cache text,
// and its bytes as an answer body alone; whatever is read, an answer in
// memory changes only when the reader reports success.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "discovery/route/krs_clock.h"
#include "discovery/route/krs_server_logic.h"

namespace {

int64_t FixedNow()
{
    return 1700000000;
}

std::shared_ptr<krs::KrsClientInstance> MakeInstance()
{
    auto instance = std::make_shared<krs::KrsClientInstance>();
    instance->baseInfo = std::make_shared<krs::KrsBaseInfoInner>();
    instance->serviceUrlInfo.services["kept"]["k"] = "url";
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    netcradle::KrsSetClock(&FixedNow);
    const std::string text(reinterpret_cast<const char *>(data), size);
    // No module context: nothing is logged.
    auto instance = MakeInstance();
    krs::KrsServerLogic logic(nullptr, instance);
    (void)logic.ParseCacheText(text);

    auto bodyOnly = MakeInstance();
    krs::KrsServerLogic bodyLogic(nullptr, bodyOnly);
    if (bodyLogic.ParaseBody(text) != 0 && bodyOnly->serviceUrlInfo.services.count("kept") != 1) {
        std::abort();
    }
    return 0;
}
