// The connections the engine made, and their single release: the service
// calls the release function when a handle's last reference goes, but its
// shutdown discards handles without calling it; the engine's release then
// releases whatever is left. Whoever takes a connection out of the set
// releases it, so nothing is released twice.
#include <mutex>
#include <set>
#include <vector>

#include "api/vrtc_connection_impl.h"

namespace {

std::mutex g_mutex;
std::set<IVRTCConnectionImpl *> g_live;

bool Take(IVRTCConnectionImpl *connection)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_live.erase(connection) == 1;
}

void Release(IVRTCConnectionImpl *connection)
{
    velora::rtc::IVRTCConnectionEventHandler *handler = connection->getEventHandler();
    if (handler != nullptr) {
        handler->onConnectionReleased(connection);
    }
    delete connection;
}

}  // namespace

void VRTCConnectionTrack(IVRTCConnectionImpl *connection)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live.insert(connection);
}

void VRTCConnectionDiscard(IVRTCConnectionImpl *connection)
{
    if (Take(connection)) {
        delete connection;
    }
}

void VRTCConnectionRelease(void *connection)
{
    auto *impl = static_cast<IVRTCConnectionImpl *>(connection);
    if (impl != nullptr && Take(impl)) {
        Release(impl);
    }
}

void VRTCConnectionReleaseAll()
{
    std::vector<IVRTCConnectionImpl *> left;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        left.assign(g_live.begin(), g_live.end());
        g_live.clear();
    }
    for (IVRTCConnectionImpl *connection : left) {
        Release(connection);
    }
}
