// libFuzzer target for the parsers of server messages: the input is one
// received text (no terminator) handed to the parse entry of a live
// signalling connection. When the text names a request id, a pending
// request with that id is queued first, so the answer paths of every kind
// run too. The room-service callback reads every record it is given within
// the bounds the record states.
#include <cstddef>
#include <cstdint>

#include "sig_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint32_t linkId = sig_fuzz::SetUpConnection();
    if (size > UINT32_MAX - 1) {
        return 0;
    }
    const char *text = reinterpret_cast<const char *>(data);
    sig_fuzz::QueueNamedRequest(linkId, text, size, static_cast<uint32_t>(size % RTC_SIGNAL_MSG_TYPE_BUTT));
    (void)RtcAdapterJsonParseData(linkId, text, static_cast<uint32_t>(size));
    sig_fuzz::DropPending(linkId);
    return 0;
}
