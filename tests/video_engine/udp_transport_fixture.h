// Transports for the UDP transport tests, destroyed through their factory,
// and a socket-option read-back.
#ifndef DODADA_TESTS_VIDEO_ENGINE_UDP_TRANSPORT_FIXTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_UDP_TRANSPORT_FIXTURE_H

#include <sys/socket.h>

#include <memory>

#include "video_engine/transport/udp_transport_impl.h"

namespace vme_test {

// UdpTransport::Create pairs with UdpTransport::Destroy, so the pointer has to end there and not
// in the plain delete that unique_ptr would use by default.
struct TransportDeleter {
    void operator()(vme_engine::UdpTransportImpl *transport) const { vme_engine::UdpTransport::Destroy(transport); }
};
using TransportPtr = std::unique_ptr<vme_engine::UdpTransportImpl, TransportDeleter>;

inline TransportPtr MakeTransport(int32_t id = 1)
{
    uint8_t threads = 1;
    // Create is used through the UdpTransport interface, while the tests also need members of
    // UdpTransportImpl. The static_cast is unchecked and relies on Create building that class.
    return TransportPtr(static_cast<vme_engine::UdpTransportImpl *>(vme_engine::UdpTransport::Create(id, threads)));
}

inline int SockoptInt(int fd, int level, int option)
{
    // Stays -1 when getsockopt fails, so a failed read shows up as a mismatch with the expected
    // value.
    int value = -1;
    socklen_t length = sizeof(value);
    getsockopt(fd, level, option, &value, &length);
    return value;
}

}  // namespace vme_test

#endif
