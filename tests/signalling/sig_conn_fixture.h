// Test fixture of the signalling receive and request-tracking tests: one
// connection in the connection table, a recording room-service callback, and
// neighbour hooks that record statistics and transport sends instead of
// reaching the statistics service and a real link.
#ifndef DODADA_TESTS_SIGNALLING_SIG_CONN_FIXTURE_H
#define DODADA_TESTS_SIGNALLING_SIG_CONN_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/json_tree.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_sig_parse.h"
#include "signalling/rtc_signal_conn.h"
#include "signalling/rtc_signal_request.h"
#include "support/kavo_mem.h"

namespace sig_test {

// One call of the room-service callback, with a copy of its record.
struct ServiceCall {
    uint32_t category = 0;
    uint32_t signalLinkId = 0;
    uint32_t kind = 0;
    uint32_t length = 0;
    bool hadData = false;
    std::vector<unsigned char> data;
    std::string rootText;  // the received tree of an answer that carries it
    std::string content;   // the body text of an answer that carries one

    // Reads the copied bytes as a record with no check of kind or size, so the caller must pick
    // the type that belongs to category and kind. Pointers inside the record were copied as bare
    // addresses; after the callback, read rootText and content instead of following them.
    template <typename Record>
    const Record &As() const
    {
        return *reinterpret_cast<const Record *>(data.data());
    }
};

// One call of either tracking hook; response tells which. For a request, result stays 0 because
// that hook has no such argument.
struct TrackRecord {
    bool response = false;
    std::string requestId;
    std::string eventName;
    uint32_t failed = 0;
    std::string text;
    uint32_t result = 0;
    uint32_t direction = 0;
};

// The text ends at the first NUL while length is the count the sender passed, so a test can tell
// whether the terminator was counted: "{}" has 2 characters of text and a length of 2 or 3.
struct SentText {
    uint32_t linkId = 0;
    std::string text;
    uint32_t length = 0;
};

class SigConnFixture : public ::testing::Test {
public:
    // The hooks and RecordCall are plain function pointers that carry no object, so they find the
    // running test here. It must be set before the hooks go in and stay set until they are
    // removed.
    static SigConnFixture *current;

    std::vector<ServiceCall> calls;
    std::vector<TrackRecord> tracks;
    std::vector<SentText> sent;
    // What the transport hook returns. The text is recorded first, so a send made to fail still
    // shows up in sent.
    uint32_t sendResult = 0;
    // The hook clock stands still until a test changes this value, so results that depend on it do
    // not vary with machine speed.
    uint64_t nowMs = 1000;
    // Runs inside the room-service callback after the call was recorded.
    std::function<void(const ServiceCall &)> onCall;

protected:
    void SetUp() override
    {
        current = this;
        RtcAdapterHooks hooks;
        std::memset(&hooks, 0, sizeof(hooks));
        hooks.transSendMsg = [](uint32_t linkId, const char *data, uint32_t len) -> uint32_t {
            current->sent.push_back({linkId, std::string(data, std::strlen(data)), len});
            return current->sendResult;
        };
        hooks.getTimeMs = []() -> uint64_t { return current->nowMs; };
        hooks.joinQosSetState = [](void *, uint32_t, uint64_t) {};
        hooks.joinQosDestroy = [](void *) {};
        hooks.trackSignalRequest = [](const char *requestId, const char *eventName, uint32_t failed, uint64_t,
                                      const char *text, uint32_t direction) -> uint32_t {
            current->tracks.push_back({false, requestId, eventName, failed, text, 0, direction});
            return 0;
        };
        hooks.trackSignalResponse = [](const char *requestId, const char *eventName, uint32_t failed, uint64_t,
                                       const char *text, uint32_t result, uint32_t direction) -> uint32_t {
            current->tracks.push_back({true, requestId, eventName, failed, text, result, direction});
            return 0;
        };
        // Masks every quoted value of the key with "***" (the service's own
        // masking acts only at the debug log level).
        hooks.filterUserInfo = [](const char *json, uint32_t jsonLen, const char *key, uint32_t keyLen, char *dst,
                                  uint32_t dstSize) -> uint32_t {
            std::string text(json, jsonLen);
            // The needle wants a tab between the colon and the opening quote, so only JSON printed
            // that way is masked. With the key nickname, a value Bob becomes ***.
            const std::string needle = "\"" + std::string(key, keyLen) + "\":\t\"";
            for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
                const size_t start = pos + needle.size();
                const size_t end = text.find('"', start);
                if (end == std::string::npos) {
                    return 1;
                }
                text.replace(start, end - start, "***");
            }
            // Masking can lengthen the text, a value of 1 character becoming 3, so room is checked
            // afterwards, with one byte more for the terminator. On failure dst is left untouched.
            if (text.size() + 1 > dstSize) {
                return 1;
            }
            std::memcpy(dst, text.c_str(), text.size() + 1);
            return 0;
        };
        // The callback is dropped and no timer is created, so nothing expires by itself through
        // these hooks.
        hooks.createRelTimer = [](KAVO_TimerCallback, uint32_t, uint32_t, const char *) -> KAVO_RelTimer {
            return nullptr;
        };
        hooks.stopRelTimer = [](KAVO_RelTimer, KAVO_TimerDoneFn, void *) -> int32_t { return 0; };
        hooks.freeRelTimer = [](KAVO_RelTimer) -> int32_t { return 0; };
        // Runs after the defaults are filled in, so an override can replace single hooks and keep
        // the rest.
        InstallHooks(&hooks);
        RtcAdapterSetHooks(&hooks);

        ASSERT_EQ(RtcConnectInit(), 0U);
        conn = RtcConnectAlloc();
        ASSERT_NE(conn, nullptr);
        linkId = RtcConnectGetSignalLinkId(conn);
        conn->transLinkId = 0x27100001U;
        RtcAdapterRegisterServiceMsgNotiy(RecordCall);
    }

    void TearDown() override
    {
        // The callback goes first, so freeing the connection cannot record into calls; current is
        // cleared last because the hooks dereference it.
        RtcAdapterRegisterServiceMsgNotiy(nullptr);
        RtcConnectFree(linkId);
        RtcConnectUnInit();
        RtcAdapterSetHooks(nullptr);
        current = nullptr;
    }

    // Lets a test change the hooks before they are installed.
    virtual void InstallHooks(RtcAdapterHooks *) {}

    // Feeds one received text to the parse entry.
    uint32_t Receive(const std::string &text) { return RtcAdapterJsonParseData(linkId, text.data(), text.size()); }

    // Queues a request the way the sender does after a send.
    void Queue(uint32_t kind, const std::string &requestId, const std::string &text = "{}")
    {
        // The id length leaves out the terminator and the text length includes it: "{}" is queued
        // with length 3.
        RtcAdapterRequestListAddNode(conn, kind, requestId.c_str(), static_cast<uint32_t>(requestId.size()),
                                     text.c_str(), static_cast<uint32_t>(text.size()) + 1U);
    }

    std::vector<ServiceCall> CallsOf(uint32_t category) const
    {
        std::vector<ServiceCall> out;
        for (const ServiceCall &call : calls) {
            if (call.category == category) {
                out.push_back(call);
            }
        }
        return out;
    }

    RtcConnectInst *conn = nullptr;
    uint32_t linkId = 0;

private:
    static uint32_t RecordCall(uint32_t category, uint32_t signalLinkId, uint32_t kind, const void *data,
                               uint32_t length)
    {
        ServiceCall call;
        call.category = category;
        call.signalLinkId = signalLinkId;
        call.kind = kind;
        call.length = length;
        call.hadData = data != nullptr;
        if (data != nullptr && length != 0) {
            const auto *bytes = static_cast<const unsigned char *>(data);
            call.data.assign(bytes, bytes + length);
        }
        // The tree and the body are reached through pointers in the caller's record, so both are
        // turned into text while the callback runs. A tree that cannot be printed leaves rootText
        // empty, just like an absent one.
        if (category == RTC_ADAPT_CATEGORY_RECV && kind == RTC_SIGNAL_RESPONSE && data != nullptr) {
            const auto *response = static_cast<const RtcAdaptResponseParam *>(data);
            if (response->root != nullptr) {
                call.rootText = dodada_test::PrintJson(response->root).value_or("");
            }
            if (response->contentData != nullptr) {
                call.content = response->contentData;
            }
        }
        current->calls.push_back(call);
        if (current->onCall) {
            current->onCall(current->calls.back());
        }
        return 0;
    }
};

// Being inline, the definition can sit in this header and be included by several test sources that
// still share one pointer.
inline SigConnFixture *SigConnFixture::current = nullptr;

}  // namespace sig_test

#endif
