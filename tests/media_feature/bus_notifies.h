// Test helper: the bodies of the notifies of one id that the service bus
// recorded so far, in order.
#ifndef DODADA_TESTS_MEDIA_FEATURE_BUS_NOTIFIES_H
#define DODADA_TESTS_MEDIA_FEATURE_BUS_NOTIFIES_H

#include <cstring>
#include <vector>

#include "common/service_bus.h"
#include "control_base/rtc_service_msg.h"

namespace media_feature_test {

template <typename Body>
std::vector<Body> BusNotifies(const dodada_test::ServiceBus &bus, uint32_t id)
{
    std::vector<Body> bodies;
    for (const dodada_test::BusMessage &m : bus.Messages("RtcNty")) {
        const auto *head = reinterpret_cast<const RtcServiceMsgHead *>(m.body.data());
        if (head->msgId == id && head->payloadLen >= sizeof(Body)) {
            Body body{};
            std::memcpy(&body, RtcServiceMsgPayload(head), sizeof(Body));
            bodies.push_back(body);
        }
    }
    return bodies;
}

}  // namespace media_feature_test

#endif
