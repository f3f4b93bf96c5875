// The engine's rewrite-then-queue packet input for the tests' fake engines:
// the packet copied into a receive buffer of the engine's size, rewritten
// there, then given to the fake's plain input as the engine would queue it.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_REWRITTEN_INPUT_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_REWRITTEN_INPUT_H

#include <stdint.h>

#include <cstring>

#include "video_engine/api/vme_v_dec_api.h"

namespace dodada_test {

constexpr uint32_t kFakeReceiveBuffer = 2000;

using FakePlainInput = uint32_t (*)(VME_V_DEC_HANDLE, const void *, int32_t, uint32_t);

inline uint32_t FakeInputRewritten(FakePlainInput input, VME_V_DEC_HANDLE handle, const void *data, int32_t length,
                                   uint32_t rtcp, VME_V_PACKET_REWRITE rewrite, void *context)
{
    if (data == nullptr || length <= 0 || static_cast<uint32_t>(length) > kFakeReceiveBuffer) {
        return input(handle, data, length, rtcp);
    }
    uint8_t buffer[kFakeReceiveBuffer];
    std::memcpy(buffer, data, static_cast<size_t>(length));
    uint32_t rewritten = static_cast<uint32_t>(length);
    if (rewrite != nullptr &&
        (rewrite(context, buffer, rewritten, kFakeReceiveBuffer, &rewritten) != 0 || rewritten == 0 ||
         rewritten > kFakeReceiveBuffer)) {
        return VME_V_ERR_PACKET_DROPPED;
    }
    return input(handle, buffer, static_cast<int32_t>(rewritten), rtcp);
}

}  // namespace dodada_test

#endif
