// The engine's UDP socket.
#include "video_engine/transport/udp_socket_wrapper.h"

namespace vme_engine {

// Holds the default behaviour of a socket: starting and stopping reception only sets or clears
// wantsIncoming_, with no system call, and the reserved calls and CloseAndWait are stubs.
bool UdpSocketWrapper::StartReceiving()
{
    wantsIncoming_ = 1;
    return true;
}

bool UdpSocketWrapper::StartReceiving(uint32_t /*receiveBuffers*/)
{
    return StartReceiving();
}

bool UdpSocketWrapper::StopReceiving()
{
    wantsIncoming_ = 0;
    return true;
}

int32_t UdpSocketWrapper::SocketReservedA()
{
    return -1;
}

void UdpSocketWrapper::CloseAndWait() {}

int32_t UdpSocketWrapper::SocketReservedC()
{
    return 0;
}

}  // namespace vme_engine
