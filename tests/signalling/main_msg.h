// The service main thread as the signalling tests play it: the adapter's two
// forwarding callbacks (service messages 79 and 80) queue a MainMsg, and the
// test hands it back to the adapter on its own thread.
#ifndef DODADA_TESTS_SIGNALLING_MAIN_MSG_H
#define DODADA_TESTS_SIGNALLING_MAIN_MSG_H

#include <cstdint>
#include <cstring>
#include <string>

#include "signalling/rtc_adapter.h"
#include "signalling/rtc_trans.h"
#include "support/kavo_mem.h"

namespace sig_test {

// A transport event (79) or a timer expiry (80) waiting for the main thread.
struct MainMsg {
    bool timer = false;
    uint32_t v1 = 0, v2 = 0, v3 = 0;
    std::string payload;

    static MainMsg NetWork(uint32_t msgType, uint32_t linkId, uint32_t kind, const void *data, uint32_t len)
    {
        MainMsg m;
        m.v1 = msgType;
        m.v2 = linkId;
        m.v3 = kind;
        m.payload.assign(static_cast<const char *>(data), len);
        return m;
    }

    static MainMsg Timer(uint32_t value, uint32_t linkId, uint32_t kind)
    {
        MainMsg m;
        m.timer = true;
        m.v1 = value;
        m.v2 = linkId;
        m.v3 = kind;
        return m;
    }

    // Runs the message's main-thread handler.
    void Deliver()
    {
        if (timer) {
            RtcAdapterDealNetWorkTimerToMainThreadMsg(v1, v2, v3);
        } else {
            RtcAdapterDealNetWorkToMainThreadMsg(v1, v2, v3, payload.data(), static_cast<uint32_t>(payload.size()));
        }
    }

    // A received text carries a heap text the handler would have released:
    // released here for a message never delivered.
    void Discard() const
    {
        if (!timer && v1 == RTC_TRANS_MSG_TEXT) {
            char *text = nullptr;
            std::memcpy(&text, payload.data(), sizeof(text));
            RTC_TRANS_ReleaseRecvText(text);
        }
    }
};

}  // namespace sig_test

#endif
