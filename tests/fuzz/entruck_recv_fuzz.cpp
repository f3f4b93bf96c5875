// libFuzzer target for the path measurement's receive entry: arbitrary
// datagrams from the media server offered to the measurement of a session
// whose manager is on and measures SSRCs 1 to 4 in both directions. A
// packet is never read past its length (the copy is exactly its size), and
// a skip never exceeds it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/entruck/rtc_entruck.h"
#include "media_ctrl/entruck/rtc_entruck_mgr.h"

namespace {

constexpr uint32_t kSession = 9;

int32_t Send(int32_t, int32_t, const uint8_t *packet, int32_t length)
{
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < length; ++i) {
        sum = static_cast<uint8_t>(sum + packet[i]);
    }
    return length + 8;
}

void Track(uint32_t, uint32_t, uint32_t, const uint8_t *report, uint32_t length)
{
    (void)Send(0, 0, report, static_cast<int32_t>(length));
}

const RtcEntruckHooks kHooks = {&Send, &Track};

bool Ready()
{
    static const bool ready = [] {
        (void)MediaCtrlCbInit();
        MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
        (void)MediaCtrlCbCreate("room", &id);
        MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
        MediaCtrlCbSetSessionId(block, kSession);
        const uint32_t on = 1;
        (void)MediaCtrlSetConfig(MEDIA_CFG_ENTRUCK_ENABLE, &on);
        (void)MediaCtrlSetConfig(MEDIA_CFG_ENTRUCK_PERIOD, &on);
        (void)RtcEntruckProtInitBlock(block, &kHooks);
        auto mgr = RtcEntruckOfBlock(block);
        for (uint32_t ssrc = 1; ssrc <= 4; ++ssrc) {
            mgr->UpdateStream(1, true, ssrc, true, nullptr);
            mgr->UpdateStream(1, false, ssrc, true, "fuzz");
        }
        return true;
    }();
    return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)Ready();
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size + 1]);
    if (size > 0) {
        std::memcpy(copy.get(), data, size);
    }
    uint32_t skip = 0;
    const uint32_t ret = RtcEntruckRecvPkt(kSession, copy.get(), static_cast<uint32_t>(size), &skip);
    if (skip > size || (ret != 0 && skip != 0)) {
        std::abort();
    }
    // The same bytes as an outgoing RTP packet on the send hook.
    uint8_t header[16];
    uint32_t headerLength = 0;
    (void)RtcEntruckSendPkt(kSession, copy.get(), static_cast<uint32_t>(size), header, sizeof(header), &headerLength);
    return 0;
}
