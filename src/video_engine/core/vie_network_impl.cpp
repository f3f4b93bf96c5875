// The engine's network interface: receivers, send destinations and transports, the received-packet inputs
// (in place for a buffer the caller gives up, else copied), source filters and data hooks.
#include "video_engine/core/vie_network_impl.h"

#include <cstring>
#include <vector>

#include "video_engine/channel/vie_channel.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/vie_channel_manager.h"

namespace vme_engine {

// Fixes the trace module for the control operations. The RTCP inputs call VME_TRACE directly
// instead, to log under kTracePacket at debug level.
#define NET_TRACE(level, id, ...) VME_TRACE(kTraceModule, (level), (id), __VA_ARGS__)

namespace {

// The not-initialised texts of the operations that test initialisation.
constexpr const char *kNotInitBlank = " - ViE instance %d not initialized";
constexpr const char *kNotInit = "ViE instance %d not initialized";
constexpr const char *kNotInitDash = "- ViE instance %d not initialized";
// The largest read-only packet copied on the stack rather than the heap.
constexpr size_t kStackPacket = 2048;

}  // namespace

ViENetworkImpl::ViENetworkImpl()
{
    NET_TRACE(kTraceInfo, InstanceId(), "ViENetworkImpl::ViENetworkImpl() Ctor");
}

ViENetworkImpl::~ViENetworkImpl()
{
    NET_TRACE(kTraceInfo, InstanceId(), "ViENetworkImpl::~ViENetworkImpl() Dtor");
}

// Returns the count that remains, or -1 with the last error set when there were more releases than
// references. A count of 0 is only reported: nothing is deleted here.
int32_t ViENetworkImpl::Release()
{
    NET_TRACE(kTraceInfo, InstanceId(), "ViENetwork::Release()");
    const int32_t count = Decrement();
    if (count < 0) {
        NET_TRACE(kTraceWarning, InstanceId(), "ViENetwork release too many times");
        SetLastError(kViEErrorReleasedTooOften);
        return -1;
    }
    NET_TRACE(kTraceInfo, InstanceId(), "ViENetwork reference count: %d", count);
    return count;
}

// The first gate of the operations that need an initialised engine. It traces and sets the last
// error itself, so a caller only has to return -1. The text is used as a format with the engine id
// as its one argument, so it must hold exactly one %d.
bool ViENetworkImpl::Ready(const char *text)
{
    if (IsInitialized()) {
        return true;
    }
    SetLastError(kViEErrorNotInitialized);
    Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, kTraceError, TraceId(), text, InstanceId());
    return false;
}

// Finds the channel and runs op on it, all inside one read scope, so the channel cannot be removed
// from the manager's table while op uses it. For the same reason op must not start anything that
// takes the channel manager's write scope: it would wait for the read scope held by its own
// thread.
template <typename Op>
int32_t ViENetworkImpl::OnChannel(int32_t channel, const char *missing, Op op, int32_t missingResult)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        // The channel id is always passed as the format argument: a text with %d prints it, and a
        // text without one ignores it.
        Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, kTraceError, TraceId(channel), missing, channel);
        SetLastError(kViENetworkInvalidChannelId);
        return missingResult;
    }
    // The result of op goes back unchanged and no last error is set for it here, so an op that
    // wants one sets it itself, mostly through Refused.
    return op(*found);
}

// Traces, sets the last error and returns -1 in one expression, so that an op can end with it. The
// text is printed through %s, so a percent sign in it would be plain text.
int32_t ViENetworkImpl::Refused(int32_t channel, const char *text, int32_t code)
{
    NET_TRACE(kTraceError, TraceId(channel), "%s", text);
    SetLastError(code);
    return -1;
}

int32_t ViENetworkImpl::SetLocalReceiver(int32_t channel, uint16_t rtpPort, uint16_t rtcpPort, const char *address)
{
    if (!Ready(kNotInitBlank)) {
        return -1;
    }
    return OnChannel(channel, "Channel doesn't exist", [&](ViEChannel &found) {
        // Ports cannot be changed under a running receiver. The test and the change share one read
        // scope and so act on the same channel, and the separate error code tells the caller to
        // stop receiving first.
        if (found.Receiving() != 0) {
            return Refused(channel, "Network Already Receiving", kViENetworkAlreadyReceiving);
        }
        if (found.SetLocalReceiver(rtpPort, rtcpPort, address) != 0) {
            return Refused(channel, "SetLocalReceiver failed.", kViENetworkUnknownError);
        }
        return 0;
    });
}

// Initialisation is not tested here, so the failures reported are a missing channel or the
// channel's own refusal.
int32_t ViENetworkImpl::GetLocalReceiver(int32_t channel, uint16_t &rtpPort, uint16_t &rtcpPort, char *address)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel doesn't exist", [&](ViEChannel &found) {
        if (found.GetLocalReceiver(rtpPort, rtcpPort, address) != 0) {
            // The channel's refusal is reported as a receiver that was not set, not as the unknown
            // error most operations here use.
            return Refused(channel, "GetLocalReceiver failed.", kViENetworkLocalReceiverNotSet);
        }
        return 0;
    });
}

int32_t ViENetworkImpl::SetSendDestination(int32_t channel, const char *destination, const char *local,
                                           uint16_t rtpPort, uint16_t rtcpPort, uint16_t localRtpPort,
                                           uint16_t localRtcpPort)
{
    if (!Ready(kNotInitBlank)) {
        return -1;
    }
    // The channel has no use for a local address: its second value is a
    // reserved field.
    (void)local;
    return OnChannel(channel, " Channel doesn't exist", [&](ViEChannel &found) {
        if (found.SetSendDestination(destination, 0, rtpPort, rtcpPort, localRtpPort, localRtcpPort) != 0) {
            return Refused(channel, "SetSendDestination failed", kViENetworkUnknownError);
        }
        return 0;
    });
}

// The reference rules out a null transport, but the channel is handed the address of the caller's
// object. The caller should therefore keep it alive until DeregisterSendTransport has returned.
int32_t ViENetworkImpl::RegisterSendTransport(int32_t channel, Transport &transport)
{
    if (!Ready(kNotInitBlank)) {
        return -1;
    }
    NET_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, " Channel doesn't exist", [&](ViEChannel &found) {
        if (found.RegisterSendTransport(&transport) != 0) {
            return Refused(channel, "RegisterSendTransport failed.", kViENetworkUnknownError);
        }
        return 0;
    });
}

int32_t ViENetworkImpl::DeregisterSendTransport(int32_t channel)
{
    return OnChannel(channel, " Channel doesn't exist", [&](ViEChannel &found) {
        if (found.DeregisterSendTransport() != 0) {
            return Refused(channel, "DeregisterSendTransport failed.", kViENetworkUnknownError);
        }
        return 0;
    });
}

// The common end of the four packet inputs. The read scope stays open while the packet is parsed,
// because the manager's packet entries work on the bare channel pointer and may take no lock of
// their own. The bytes may be changed in place, so data must be writable.
int32_t ViENetworkImpl::Received(int32_t channel, uint8_t *data, int32_t length, bool rtcp)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        NET_TRACE(kTraceError, TraceId(channel), "Channel doesn't exist");
        SetLastError(kViENetworkInvalidChannelId);
        return -1;
    }
    // Tested after the channel on purpose of order: an unknown channel is reported as such even
    // with an empty packet. A null or empty packet on a known channel gives -1 and leaves the last
    // error as it was.
    if (data == nullptr || length <= 0) {
        return -1;
    }
    ViEChannelManager &manager = *channel_manager();
    if (rtcp) {
        // Reduces the channel's data type to a flag: type 0 gives 0, and a type of 1 or 2 gives 1.
        return manager.ReceivedRTCPPacket(found, data, length, found->DataType() != 0 ? 1 : 0);
    }
    return manager.ReceivedRTPPacket(found, data, length);
}

// Gives Received a writable private copy, so the caller's read-only packet is never changed.
int32_t ViENetworkImpl::ReceivedCopy(int32_t channel, const void *data, int32_t length, bool rtcp)
{
    if (data == nullptr || length <= 0) {
        // Nothing can be copied, but the call still goes through Received so that the channel is
        // looked up first. With length 0, an unknown channel sets kViENetworkInvalidChannelId,
        // while a known one just returns -1, the same as for the owned inputs.
        return Received(channel, nullptr, length, rtcp);
    }
    // The core parses in place (it clears the padding bit): a read-only
    // packet is copied, on the stack when it fits a datagram.
    const auto *bytes = static_cast<const uint8_t *>(data);
    // The cast is sound because lengths of 0 or less have already returned. A packet of 2048 bytes
    // still uses the stack; one of 2049 goes to the heap.
    if (static_cast<size_t>(length) <= kStackPacket) {
        // Left uninitialised to spare clearing 2048 bytes for each packet. Only the first length
        // bytes are filled, and length is what limits the reading.
        uint8_t packet[kStackPacket];
        std::memcpy(packet, bytes, static_cast<size_t>(length));
        return Received(channel, packet, length, rtcp);
    }
    // Both copies end with this call, so whatever handles the packet below must finish with the
    // bytes, or copy them, before it returns.
    std::vector<uint8_t> packet(bytes, bytes + length);
    return Received(channel, packet.data(), length, rtcp);
}

int32_t ViENetworkImpl::ReceivedRTPPacket(int32_t channel, const void *data, int32_t length)
{
    if (!Ready(kNotInitBlank)) {
        return -1;
    }
    return ReceivedCopy(channel, data, length, false);
}

int32_t ViENetworkImpl::ReceivedRTCPPacket(int32_t channel, const void *data, int32_t length)
{
    if (!Ready(kNotInitBlank)) {
        return -1;
    }
    // Logs the length but not the contents. It runs before the packet is checked, so a length of 0
    // or less can show up in the log.
    VME_TRACE(kTracePacket, kTraceDebug, TraceId(channel), "(channel: %d, data: -, length: %d)", channel, length);
    return ReceivedCopy(channel, data, length, true);
}

// The packet is parsed in the caller's own buffer without a copy, so its contents may differ
// afterwards. The buffer is not freed here: giving it up means giving up its contents, not its
// memory.
int32_t ViENetworkImpl::ReceivedOwnedRTPPacket(int32_t channel, uint8_t *data, int32_t length)
{
    if (!Ready(kNotInitBlank)) {
        return -1;
    }
    return Received(channel, data, length, false);
}

int32_t ViENetworkImpl::ReceivedOwnedRTCPPacket(int32_t channel, uint8_t *data, int32_t length)
{
    if (!Ready(kNotInitBlank)) {
        return -1;
    }
    VME_TRACE(kTracePacket, kTraceDebug, TraceId(channel), "(channel: %d, data: -, length: %d)", channel, length);
    return Received(channel, data, length, true);
}

int32_t ViENetworkImpl::GetSourceInfo(int32_t channel, uint16_t &rtpPort, uint16_t &rtcpPort, char *address,
                                      uint32_t size)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel doesn't exist", [&](ViEChannel &found) {
        // Refused takes only a fixed text. This failure prints a number, so it traces, sets the
        // error and returns -1 itself.
        if (found.GetSourceInfo(rtpPort, rtcpPort, address) != 0) {
            NET_TRACE(kTraceError, TraceId(channel), "GetSourceInfo failed. ipAddressLength: %d",
                      static_cast<int>(size));
            SetLastError(kViENetworkUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViENetworkImpl::EnableIPv6(int32_t channel)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel doesn't exist", [&](ViEChannel &found) {
        return found.EnableIPv6() != 0 ? Refused(channel, "EnableIPv6 failed", kViENetworkUnknownError) : 0;
    });
}

int32_t ViENetworkImpl::DisableIPv6(int32_t channel)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "%s", "");
    return OnChannel(channel, "Channel doesn't exist", [&](ViEChannel &found) {
        return found.DisableIPv6() != 0 ? Refused(channel, "DisableIPv6 failed", kViENetworkUnknownError) : 0;
    });
}

// Returns an answer rather than a status, so a missing channel yields 0, the same as a disabled
// one. The last error tells the two apart.
int32_t ViENetworkImpl::IsIPv6Enabled(int32_t channel)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel doesn't exist", [](ViEChannel &found) { return found.IsIPv6Enabled(); }, 0);
}

int32_t ViENetworkImpl::SetSourceFilter(int32_t channel, uint16_t rtpPort, uint16_t rtcpPort, const char *address,
                                        int32_t enable)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel doesn't exist", [&](ViEChannel &found) {
        if (found.SetSourceFilter(rtpPort, rtcpPort, address, enable) != 0) {
            return Refused(channel, "SetSourceFilter failed.", kViENetworkUnknownError);
        }
        return 0;
    });
}

int32_t ViENetworkImpl::GetSourceFilter(int32_t channel, uint16_t &rtpPort, uint16_t &rtcpPort, char *address)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel doesn't exist", [&](ViEChannel &found) {
        if (found.GetSourceFilter(rtpPort, rtcpPort, address) != 0) {
            return Refused(channel, "GetSourceFilter failed", kViENetworkUnknownError);
        }
        return 0;
    });
}

int32_t ViENetworkImpl::SetSendToS(int32_t channel, int32_t dscp, int32_t useSocketOption)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "(channel: %d, DSCP: %d, useSetSockOpt: %d)", channel, dscp,
              useSocketOption);
    return OnChannel(channel, "Channel doesn't exist", [&](ViEChannel &found) {
        // Any nonzero option counts as true: 5 is passed to the channel as true, and GetSendToS
        // reports a true option as 1.
        if (found.SetToS(dscp, useSocketOption != 0) != 0) {
            return Refused(channel, "NetworkUnknownError", kViENetworkUnknownError);
        }
        return 0;
    });
}

int32_t ViENetworkImpl::GetSendToS(int32_t channel, int32_t &dscp, int32_t &useSocketOption)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "(channel: %d)", channel);
    return OnChannel(channel, "Channel doesn't exist", [&](ViEChannel &found) {
        // The channel answers with a bool while the interface uses an integer. The value is copied
        // over only on success, so a failed call leaves the caller's useSocketOption untouched.
        bool option = false;
        if (found.GetToS(dscp, option) != 0) {
            return Refused(channel, "GetToS failed", kViENetworkUnknownError);
        }
        useSocketOption = option ? 1 : 0;
        return 0;
    });
}

int32_t ViENetworkImpl::SetMTU(int32_t, uint32_t)
{
    return 0;
}

// Feeds a packet to the channel manager's bandwidth estimation, not to a channel, so there is no
// lookup and no read scope. The two ids keep only their low 8 bits: 258 arrives as 2, and -1 as
// 255. The estimator's result is dropped and the caller gets 0.
int32_t ViENetworkImpl::InspectReceivedPacket(const uint8_t *packet, int32_t length, int32_t cvoId, int32_t harqId,
                                              int32_t dataChannel)
{
    (void)channel_manager()->IncomingPacket(packet, static_cast<uint32_t>(length), static_cast<uint8_t>(cvoId),
                                            static_cast<uint8_t>(harqId), dataChannel != 0);
    return 0;
}

int32_t ViENetworkImpl::SetReceiveType(int32_t channel, int32_t external, int32_t)
{
    if (!Ready(kNotInitBlank)) {
        return -1;
    }
    NET_TRACE(kTraceInfo, TraceId(channel), "(channel: %d, receiveType: %d)", channel, external);
    return OnChannel(channel, "Channel doesn't exist", [&](ViEChannel &found) {
        // Any nonzero value selects external receiving. The channel call reports no failure, so
        // once the channel is found the result is 0.
        found.SetReceiveType(external != 0);
        return 0;
    });
}

// The channel's result is returned as it is, so a refusal by the channel sets no last error here;
// only a missing channel or an uninitialised engine does. The other hook operations below report
// in the same way.
int32_t ViENetworkImpl::RegisterSendDataHook(int32_t channel, DataHook *hook)
{
    if (!Ready(kNotInit)) {
        return -1;
    }
    NET_TRACE(kTraceInfo, TraceId(channel), "%s", "");
    return OnChannel(channel, "Channel(%d) doesn't exist",
                     [&](ViEChannel &found) { return found.RegisterSendDataHook(hook); });
}

int32_t ViENetworkImpl::DeregisterSendDataHook(int32_t channel)
{
    if (!Ready(kNotInit)) {
        return -1;
    }
    NET_TRACE(kTraceInfo, TraceId(channel), "%s", "");
    return OnChannel(channel, "Channel(%d) doesn't exist",
                     [](ViEChannel &found) { return found.DeregisterSendDataHook(); });
}

int32_t ViENetworkImpl::RegisterRecvDataHook(int32_t channel, DataHook *hook)
{
    if (!Ready(kNotInit)) {
        return -1;
    }
    NET_TRACE(kTraceInfo, TraceId(channel), "%s", "");
    return OnChannel(channel, "Channel(%d) doesn't exist",
                     [&](ViEChannel &found) { return found.RegisterRecvDataHook(hook); });
}

int32_t ViENetworkImpl::DeregisterRecvDataHook(int32_t channel)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "%s", "");
    return OnChannel(channel, "Channel(%d) doesn't exist",
                     [](ViEChannel &found) { return found.DeregisterRecvDataHook(); });
}

// The writer goes to the channel unchecked, null included, through a call separate from
// RegisterSendDataHook.
int32_t ViENetworkImpl::SetSendPreRecord(int32_t channel, DataHook *writer)
{
    NET_TRACE(kTraceInfo, TraceId(channel), "%s", "");
    return OnChannel(channel, "Channel(%d) doesn't exist",
                     [&](ViEChannel &found) { return found.SetSendPreRecord(writer); });
}

int32_t ViENetworkImpl::SetRecvPreRecord(int32_t channel, DataHook *writer)
{
    if (!Ready(kNotInit)) {
        return -1;
    }
    NET_TRACE(kTraceInfo, TraceId(channel), "%s", "");
    return OnChannel(channel, "Channel(%d) doesn't exist",
                     [&](ViEChannel &found) { return found.SetRecvPreRecord(writer); });
}

// Hands back the channel's own result. Unlike DeregisterSendTransport, it does not turn a failure
// into kViENetworkUnknownError, so the last error says nothing about a refusal by the channel.
int32_t ViENetworkImpl::CloseDestSender(int32_t channel)
{
    if (!Ready(kNotInitDash)) {
        return -1;
    }
    NET_TRACE(kTraceInfo, TraceId(channel), "channel: %d", channel);
    return OnChannel(channel, " Channel doesn't exist", [](ViEChannel &found) { return found.CloseDestSender(); });
}

}  // namespace vme_engine
