// The channel's transport choice (own UDP sockets, the application's
// transport, packets pushed in by the application), its start and stop of
// sending and receiving, and its SRTP sessions.
#include <string.h>

#include "video_engine/channel/vie_channel.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Acts on the channel's own UDP sockets or leaves them alone, depending on externalTransport_ and
// externalReceive_. With own sockets, SetLocalReceiver comes before StartReceive and
// SetSendDestination before StartSend, because the start methods fail on sockets that were not
// initialized. Starting and stopping also drives the decode thread, the sending thread and, where
// they exist, the network adaptation contexts. The SRTP methods create a libsrtp session, lend it
// to sender_ or receiver_ and keep its handle in one of four slots until it is replaced or
// disabled.
constexpr uint32_t kReceiveBuffers = 500;

}  // namespace

// Holds the callback lock just for the test and releases it on return. True tells the caller to
// back out, and the message is what gets traced as the error, so each caller can word its own.
bool ViEChannel::ExternalTransportRegistered(const char *message)
{
    CriticalSectionScope scope(callbackCrit_.get());
    if (externalTransport_ != nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "%s", message);
        return true;
    }
    return false;
}

// Returns from the enclosing method, so it fits only where -1 means failure; IsIPv6Enabled calls
// the function directly because its refusal is 0. The do/while (0) makes the macro one statement
// that takes a semicolon.
#define EXTERNAL_TRANSPORT_CHECK()                                   \
    do {                                                             \
        if (ExternalTransportRegistered("external transport registered")) { \
            return -1;                                               \
        }                                                            \
    } while (0)

// Only prepares the sockets; reading from them begins with StartReceive or StartSocketReceive.
// Ports cannot be changed while the sockets are receiving, so a running receive has to be stopped
// first.
int32_t ViEChannel::SetLocalReceiver(uint16_t rtpPort, uint16_t rtcpPort, const char *ip)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "SetLocalReceiver");
    EXTERNAL_TRANSPORT_CHECK();
    if (socketTransport_->Receiving()) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "already receiving");
        return -1;
    }
    if (socketTransport_->InitializeReceiveSockets(receiver_.get(), rtpPort, ip, nullptr, rtcpPort) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "could not initialize receive sockets. Socket error: %d",
                  socketTransport_->LastError());
        return -1;
    }
    return 0;
}

// The transport writes the address text into ip and is given no length, so the caller must supply
// a buffer with room for a full address. SetSendDestination uses 64 bytes for the same call.
int32_t ViEChannel::GetLocalReceiver(uint16_t &rtpPort, uint16_t &rtcpPort, char *ip)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "GetLocalReceiver");
    EXTERNAL_TRANSPORT_CHECK();
    if (!socketTransport_->ReceiveSocketsInitialized()) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "receive sockets not initialized");
        return -1;
    }
    // The transport call also reports a multicast address, which this method has no output for and
    // drops.
    char multicast[64] = {};
    if (socketTransport_->ReceiveSocketInformation(ip, rtpPort, rtcpPort, multicast) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_,
                  "could not get receive socket information. Socket error: %d", socketTransport_->LastError());
        return -1;
    }
    return 0;
}

// The socket transport is registered with sender_ only as the last step. A failure before that
// returns -1 and leaves the sender's registration as it was.
int32_t ViEChannel::SetSendDestination(const char *ip, uint16_t reserved, uint16_t rtpPort, uint16_t rtcpPort,
                                       uint16_t sourceRtpPort, uint16_t sourceRtcpPort)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "SetSendDestination");
    EXTERNAL_TRANSPORT_CHECK();
    const bool ipV6 = socketTransport_->IpV6Enabled();
    if (ipV6) {
        VME_TRACE(kTraceModule, kTraceInfo, traceId_, "IPv6 is enabled ! ");
    }
    // The address is checked against the IP version now in force, so EnableIPv6 has to come before
    // an IPv6 destination. The null test must stay in front of the validity check.
    if (ip == nullptr || !UdpTransport::IsIpAddressValid(ip, ipV6)) {
        return -1;
    }
    if (socketTransport_->InitializeSendSockets(ip, rtpPort, rtcpPort) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "could not initialize send socket. Socket error: %d",
                  socketTransport_->LastError());
        return -1;
    }
    // A source port of 0 means no particular port is wanted, and the receive sockets are then not
    // consulted. Any other value needs their port information, so SetLocalReceiver should have run
    // before.
    if (sourceRtpPort != 0) {
        uint16_t receiveRtp = 0;
        uint16_t receiveRtcp = 0;
        char address[64] = {};
        char multicast[64] = {};
        if (socketTransport_->ReceiveSocketInformation(address, receiveRtp, receiveRtcp, multicast) != 0) {
            VME_TRACE(kTraceModule, kTraceError, traceId_,
                      "could not get receive port information. Socket error: %d", socketTransport_->LastError());
            return -1;
        }
        // With a receive RTP port of 5004, a source port of 5004 needs no further step, while 6000
        // makes the transport set separate source ports. Only the RTP ports are compared.
        if (sourceRtpPort != receiveRtp) {
            char reservedText[8] = {};
            (void)reserved;
            if (socketTransport_->InitializeSourcePorts(reservedText, sourceRtpPort, sourceRtcpPort) != 0) {
                VME_TRACE(kTraceModule, kTraceError, traceId_, "could not set source ports. Socket error: %d",
                          socketTransport_->LastError());
                return -1;
            }
        }
    }
    (void)sender_->DeregisterSendTransport();
    (void)sender_->RegisterSendTransport(socketTransport_);
    return 0;
}

int32_t ViEChannel::GetSourceInfo(uint16_t &rtpPort, uint16_t &rtcpPort, char *ip)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "GetSourceInfo");
    EXTERNAL_TRANSPORT_CHECK();
    return socketTransport_->RemoteSocketInformation(ip, rtpPort, rtcpPort);
}

// Starts the sockets alone, without the decode thread and receiver_ that StartReceive also starts.
// When packets come from the application or through its transport there is no socket to start,
// which counts as success.
int32_t ViEChannel::StartSocketReceive()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "StartSocketReceive");
    CriticalSectionScope scope(callbackCrit_.get());
    if (externalReceive_) {
        if (externalReceiving_) {
            VME_TRACE(kTraceModule, kTraceWarning, traceId_, "already receiving");
        }
        return 0;
    }
    if (externalTransport_ != nullptr) {
        return 0;
    }
    return StartSocketsReceiving() < 0 ? -1 : 0;
}

// Answers 0 when it started the sockets, 1 when they were already receiving and -1 on failure.
// StartReceive needs the 1 to tell a repeated start from a new one. It takes no lock itself; both
// callers hold the callback lock.
int32_t ViEChannel::StartSocketsReceiving()
{
    if (socketTransport_->Receiving()) {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "already receiving");
        return 1;
    }
    if (!socketTransport_->ReceiveSocketsInitialized()) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "receive sockets not initialized");
        return -1;
    }
    if (socketTransport_->StartReceiving(kReceiveBuffers) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "could not get receive socket information. Socket error:%d",
                  socketTransport_->LastError());
        return -1;
    }
    return 0;
}

// The counterpart of StartSocketReceive: the decode thread and receiver_ are left alone, whereas
// StopReceive stops those too.
int32_t ViEChannel::StopSocketReceive()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "StopSocketReceive");
    CriticalSectionScope scope(callbackCrit_.get());
    if (!externalReceive_) {
        socketTransport_->StopReceiving();
    }
    return 0;
}

// Closes only the sockets. The sending thread and the transport registered with sender_ are not
// touched here.
int32_t ViEChannel::CloseDestSender()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "CloseDestSender");
    socketTransport_->CloseSendSockets();
    return 0;
}

// IPv6 being on already is answered with -1, while DisableIPv6 treats already off as success. A
// caller unsure of the state can ask IsIPv6Enabled first.
int32_t ViEChannel::EnableIPv6()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "EnableIPv6");
    if (ExternalTransportRegistered("External transport registered")) {
        return -1;
    }
    if (socketTransport_->IpV6Enabled()) {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "IPv6 already enabled");
        return -1;
    }
    return socketTransport_->EnableIpV6();
}

int32_t ViEChannel::DisableIPv6()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "DisableIPv6");
    if (ExternalTransportRegistered(" External transport deregistered")) {
        return -1;
    }
    if (socketTransport_->IpV6Enabled()) {
        return socketTransport_->DisableIpV6();
    }
    VME_TRACE(kTraceModule, kTraceWarning, traceId_, " IPv6 already disabled");
    return 0;
}

// A 0 covers two cases: IPv6 is off, or an external transport is registered and the sockets'
// setting is not consulted.
int32_t ViEChannel::IsIPv6Enabled()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "IsIPv6Enabled");
    if (ExternalTransportRegistered("External transport registered")) {
        return 0;
    }
    return socketTransport_->IpV6Enabled() ? 1 : 0;
}

// With enable 0 only the switch is turned off, and the address and ports are ignored. Otherwise
// the switch, the address and the ports are set in that order, and the first step that fails ends
// the call with -1.
int32_t ViEChannel::SetSourceFilter(uint16_t rtpPort, uint16_t rtcpPort, const char *ip, int32_t enable)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "SetSourceFilter");
    if (ExternalTransportRegistered("External transport registered")) {
        return -1;
    }
    if (socketTransport_->EnableFilter(enable != 0) != 0) {
        return -1;
    }
    if (enable == 0) {
        return 0;
    }
    if (socketTransport_->SetFilterIP(ip) != 0 || socketTransport_->SetFilterPorts(rtpPort, rtcpPort) != 0) {
        return -1;
    }
    return 0;
}

// The address is read first; if that fails, the port outputs are left unwritten.
int32_t ViEChannel::GetSourceFilter(uint16_t &rtpPort, uint16_t &rtcpPort, char *ip)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "GetSourceFilter");
    EXTERNAL_TRANSPORT_CHECK();
    if (socketTransport_->FilterIP(ip) != 0 || socketTransport_->FilterPorts(rtpPort, rtcpPort) != 0) {
        return -1;
    }
    return 0;
}

int32_t ViEChannel::SetToS(int32_t dscp, bool useSetSockOpt)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "SetToS");
    EXTERNAL_TRANSPORT_CHECK();
    if (socketTransport_->SetToS(dscp, useSetSockOpt) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Socket error: %d", socketTransport_->LastError());
        return -1;
    }
    return 0;
}

int32_t ViEChannel::GetToS(int32_t &dscp, bool &useSetSockOpt)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "GetToS");
    EXTERNAL_TRANSPORT_CHECK();
    return socketTransport_->ToS(dscp, useSetSockOpt);
}

// Own sockets and an external transport exclude each other: this refuses once either kind of
// socket is initialized, and the socket methods refuse while a transport is registered. A second
// transport needs DeregisterSendTransport first. The channel does not take ownership, so the
// object must live until it is deregistered.
int32_t ViEChannel::RegisterSendTransport(Transport *transport)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "RegisterSendTransport");
    if (socketTransport_->SendSocketsInitialized() || socketTransport_->ReceiveSocketsInitialized()) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "socket transport already initialized");
        return -1;
    }
    CriticalSectionScope scope(callbackCrit_.get());
    if (externalTransport_ != nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "transport already registered");
        return -1;
    }
    externalTransport_ = transport;
    (void)sender_->RegisterSendTransport(transport);
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "Transport registered: 0x%p", static_cast<void *>(transport));
    return 0;
}

// Leaves sender_ without a transport. The socket transport is not put back here;
// SetSendDestination registers it.
int32_t ViEChannel::DeregisterSendTransport()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "DeregisterSendTransport");
    CriticalSectionScope scope(callbackCrit_.get());
    if (externalTransport_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "no transport registered");
        return -1;
    }
    externalTransport_ = nullptr;
    (void)sender_->DeregisterSendTransport();
    return 0;
}

// The adaptation context is switched to sending last, so a missing socket or a thread that does
// not start leaves its state unchanged.
int32_t ViEChannel::StartSend(int32_t mode)
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "StartSend");
    CriticalSectionScope scope(callbackCrit_.get());
    // An external transport carries the packets itself, so only the socket case needs initialized
    // send sockets.
    if (externalTransport_ == nullptr && !socketTransport_->SendSocketsInitialized()) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "send sockets not initialized");
        return -1;
    }
    if (sender_->StartSendThread(0) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Could not start sending thread");
        return -1;
    }
    // Mode 2 starts the thread but leaves the adaptation context's send state alone, and
    // EnableNetATESend can switch it on later. Any other mode switches it on at once.
    if (mode != 2 && sendNetATE_ != nullptr) {
        (void)NetATE().SetSendState(sendNetATE_, 1);
    }
    return 0;
}

// Runs StartSend's steps in reverse: the adaptation context is switched off before the thread is
// stopped. If the thread cannot be stopped the result is -1, with the context already off.
int32_t ViEChannel::StopSend()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "StopSend");
    CriticalSectionScope scope(callbackCrit_.get());
    if (sendNetATE_ != nullptr) {
        (void)NetATE().SetSendState(sendNetATE_, 0);
    }
    VME_TRACE(kTraceModule, kTraceWarning, traceId_, "begine StopSend thread...");
    if (sender_->StopSendThread() != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Could not stop sending thread");
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "end StopSend thread...");
    return 0;
}

// Completes a StartSend with mode 2, or undoes StopSending. It starts no thread, and without a
// send context it does nothing and still succeeds.
int32_t ViEChannel::EnableNetATESend()
{
    if (sendNetATE_ != nullptr) {
        (void)NetATE().SetSendState(sendNetATE_, 1);
    }
    return 0;
}

// Switches off only the adaptation context's send state; the sending thread goes on, whereas
// StopSend ends it as well.
int32_t ViEChannel::StopSending()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "StopSending");
    if (sendNetATE_ != nullptr) {
        (void)NetATE().SetSendState(sendNetATE_, 0);
    }
    return 0;
}

// Brings up the packet source first, then the decode thread, then receiver_, and resets the
// adaptation receive context last. The socket step is skipped when the application pushes packets
// in or has registered a transport.
int32_t ViEChannel::StartReceive()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "StartReceive");
    // The decode lock before the callback lock, in the order of the other
    // paths: a decoder stop takes the decoder's own locks under the decode
    // lock, and a decoded picture reaches FrameToRender (the callback lock)
    // under those.
    CriticalSectionScope decode(decodeCrit_.get());
    CriticalSectionScope scope(callbackCrit_.get());
    if (externalReceive_) {
        if (externalReceiving_) {
            VME_TRACE(kTraceModule, kTraceWarning, traceId_, "already receiving");
            return 0;
        }
    } else if (externalTransport_ == nullptr) {
        // Only 0 goes on to the steps below. A 1 means the sockets were already receiving, so the
        // call ends as success without starting anything twice; -1 ends it as a failure.
        const int32_t started = StartSocketsReceiving();
        if (started != 0) {
            return started > 0 ? 0 : -1;
        }
    }
    if (StartDecodeThread() != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "could not start decoder thread");
        // Undoes the socket start made above, so that a failed call does not leave packets
        // arriving with no thread to decode them.
        if (!externalReceive_) {
            socketTransport_->StopReceiving();
        }
        receiver_->StopReceive();
        return -1;
    }
    receiver_->StartReceive();
    // Set only once the decode thread runs. A failed start leaves the flag as it was, so a retry
    // is not mistaken for a receive already under way.
    if (externalReceive_) {
        externalReceiving_ = true;
    }
    // The early returns for a receive already running never get here, so repeating StartReceive
    // does not reset a context in use.
    if (recvNetATE_ != nullptr) {
        (void)NetATE().RecvReset(recvNetATE_);
    }
    return 0;
}

int32_t ViEChannel::StopReceive()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "StopReceive");
    receiver_->StopReceive();
    // Must stay ahead of the callback lock. Stopping the decoder takes the decoder's own locks,
    // and a picture delivered under those needs the callback lock in FrameToRender, so holding it
    // here could deadlock.
    StopDecode();
    CriticalSectionScope scope(callbackCrit_.get());
    if (externalTransport_ != nullptr) {
        return 0;
    }
    // Follows the same choice as StartReceive: clear the flag for pushed packets, or stop the
    // sockets. Finding nothing to stop is just a warning, so calling this twice still returns 0.
    if (externalReceive_) {
        externalReceiving_ = false;
    } else if (socketTransport_->Receiving()) {
        socketTransport_->StopReceiving();
    } else {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "not receiving");
    }
    return 0;
}

// For packets pushed in by the application the sockets say nothing about the state, so the flag
// kept by StartReceive and StopReceive answers instead.
int32_t ViEChannel::Receiving()
{
    CriticalSectionScope scope(callbackCrit_.get());
    if (externalReceive_) {
        return externalReceiving_ ? 1 : 0;
    }
    return socketTransport_->Receiving() ? 1 : 0;
}

// Takes no lock and checks no channel state; receiver_ gets the packet directly and its result is
// passed back unchanged.
int32_t ViEChannel::ReceivedRTPPacket(uint8_t *packet, int32_t length)
{
    return receiver_->ReceivedRTPPacket(packet, length);
}

int32_t ViEChannel::ReceivedRTCPPacket(uint8_t *packet, int32_t length)
{
    return receiver_->ReceivedRTCPPacket(packet, length);
}

// Slots: 0 send RTP, 1 send RTCP, 2 receive RTP, 3 receive RTCP. is-sender 1
// selects sending, any other value receiving.
srtp_t &ViEChannel::SessionSlot(int32_t isRtp, int32_t isSender)
{
    // Receive RTCP gives 2 + 1 = 3 and send RTP gives 0 + 0 = 0. Any nonzero isRtp counts as RTP.
    return sessions_[(isSender == 1 ? 0 : 2) + (isRtp != 0 ? 0 : 1)];
}

// Has to use the same index formula as SessionSlot, since the flag and the handle at one index
// describe the same session.
bool &ViEChannel::EnabledSlot(int32_t isRtp, int32_t isSender)
{
    return sessionEnabled_[(isSender == 1 ? 0 : 2) + (isRtp != 0 ? 0 : 1)];
}

// Lends the session to the one user that isRtp and isSender select, setting the authentication
// type and tag length before the session itself. Ownership stays with the channel, which frees a
// session only after this has handed over its replacement or null.
void ViEChannel::HandSessionOver(int32_t isRtp, int32_t isSender, srtp_t session, int32_t authType,
                                 int32_t tagLength)
{
    if (isSender == 1) {
        if (isRtp != 0) {
            sender_->SetSrtpAuthParams(authType, tagLength);
            sender_->RegisterSrtpSession(session);
        } else {
            sender_->SetSrtcpAuthParams(authType, tagLength);
            sender_->RegisterSrtcpSession(session);
        }
    } else if (isRtp != 0) {
        receiver_->SetSrtpAuthParams(authType, tagLength);
        receiver_->SetSrtpSession(session);
    } else {
        receiver_->SetSrtcpAuthParams(authType, tagLength);
        // Receive RTCP has a separate call for taking a session away; the other three users are
        // given the null session through their usual call.
        if (session != nullptr) {
            receiver_->RegisterSrtcpSession(session);
        } else {
            receiver_->DeregisterSrtcpSession();
        }
    }
}

// Creates the new session completely before touching the slot, so a null key or a failed
// srtp_create returns -1 and leaves the current session in use.
int32_t ViEChannel::EnableSRTP(int32_t cipher, int32_t cipherKeyLength, int32_t auth, int32_t authKeyLength,
                               int32_t tagLength, const uint8_t *key, int32_t isRtp, int32_t isSender,
                               int32_t allowRepeat, uint32_t replayWindow)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "srtp_version_new:%s!", srtp_get_version_string());
    // Brings any nonzero value to 1, because SessionSlot, EnabledSlot and HandSessionOver take
    // only exactly 1 as sending.
    isSender = isSender != 0 ? 1 : 0;
    if (key == nullptr) {
        return -1;
    }
    srtp_policy_t policy;
    memset(&policy, 0, sizeof(policy));
    // A wildcard policy: the session serves any SSRC in its direction, so the streams need not be
    // known beforehand.
    policy.ssrc.type = isSender == 1 ? ssrc_any_outbound : ssrc_any_inbound;
    srtp_crypto_policy_t crypto{};
    crypto.cipher_type = static_cast<srtp_cipher_type_id_t>(cipher);
    // libsrtp counts the master key together with its salt here: AES-128 in counter mode takes 16
    // + 14 = 30 bytes. The buffer behind key must hold that many.
    crypto.cipher_key_len = cipherKeyLength;
    crypto.auth_type = static_cast<srtp_auth_type_id_t>(auth);
    crypto.auth_key_len = authKeyLength;
    crypto.auth_tag_len = tagLength;
    // The services are bits added one at a time. A nonzero cipher adds confidentiality and a
    // nonzero auth adds authentication, so both together give 1 | 2 = 3, and neither leaves the
    // packets unprotected. The casts are needed because the | yields an integer.
    crypto.sec_serv = sec_serv_none;
    if (cipher != 0) {
        crypto.sec_serv = static_cast<srtp_sec_serv_t>(crypto.sec_serv | sec_serv_conf);
    }
    if (auth != 0) {
        crypto.sec_serv = static_cast<srtp_sec_serv_t>(crypto.sec_serv | sec_serv_auth);
    }
    // A libsrtp policy describes RTP and RTCP together, so both get the same settings. isRtp plays
    // no part in the policy and only decides who is handed the session.
    policy.rtp = crypto;
    policy.rtcp = crypto;
    // The cast is there because libsrtp's field is not const. The key is used while srtp_create
    // derives the session keys, so the caller's buffer has to last only for that call.
    policy.key = const_cast<unsigned char *>(key);
    // libsrtp takes 0 as a request for its default replay window. A nonzero size below 64 is
    // refused, which shows up as a failed srtp_create.
    policy.window_size = replayWindow;
    policy.allow_repeat_tx = allowRepeat != 0 ? 1 : 0;
    policy.next = nullptr;
    srtp_t session = nullptr;
    const srtp_err_status_t status = srtp_create(&session, &policy);
    if (status != srtp_err_status_ok) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "srtp_create failed with error code:%d!",
                  static_cast<int>(status));
        return -1;
    }
    // A session still enabled is replaced: once the sender or receiver took
    // the new one, nothing uses the old one any more and it is freed.
    srtp_t old = SessionSlot(isRtp, isSender);
    HandSessionOver(isRtp, isSender, session, auth, tagLength);
    SessionSlot(isRtp, isSender) = session;
    EnabledSlot(isRtp, isSender) = true;
    // A null handle means the slot held no session before, so there is nothing to free.
    if (old != nullptr) {
        (void)srtp_dealloc(old);
    }
    return 0;
}

// A slot that is not enabled is left alone and answers 0. When freeing fails the result is -1, but
// the slot has been cleared by then, so a second call finds nothing to disable and returns 0.
int32_t ViEChannel::DisableSRTP(int32_t isRtp, int32_t isSender)
{
    int32_t result = 0;
    if (EnabledSlot(isRtp, isSender)) {
        srtp_t session = SessionSlot(isRtp, isSender);
        // Taken away under the sender's or receiver's lock first, so no
        // packet still uses it when it is freed.
        HandSessionOver(isRtp, isSender, nullptr, 0, 0);
        SessionSlot(isRtp, isSender) = nullptr;
        EnabledSlot(isRtp, isSender) = false;
        const srtp_err_status_t status = srtp_dealloc(session);
        if (status != srtp_err_status_ok) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "srtp_dealloc failed with error code:%d!",
                      static_cast<int>(status));
            result = -1;
        }
    }
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, isSender == 1 ? "SRTP Disabled for sending" : "SRTP Disabled for receiving");
    return result;
}

// The key identifier goes directly to the sender or receiver and is not kept with the session
// slots. EnableSRTP and DisableSRTP make no MKI call, so it is set and cleared separately. Any
// nonzero isSender means sending here.
int32_t ViEChannel::EnableSRTPMKI(int32_t isRtp, uint32_t length, const uint8_t *mki, int32_t isSender)
{
    if (isSender != 0) {
        return isRtp != 0 ? sender_->SetSRTPMKI(length, mki) : sender_->SetSRTCPMKI(length, mki);
    }
    return isRtp != 0 ? receiver_->SetSRTPMKI(length, mki) : receiver_->SetSRTCPMKI(length, mki);
}

// Clears the identifier for the one combination of direction and protocol named; the other three
// stay set. The answer is 0 in every case.
int32_t ViEChannel::DisableSRTPMKI(int32_t isRtp, int32_t isSender)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "bIsSrtp %d, isSender %d", isRtp, isSender);
    if (isSender != 0) {
        isRtp != 0 ? sender_->ClearSRTPMKI() : sender_->ClearSRTCPMKI();
    } else {
        isRtp != 0 ? receiver_->ClearSRTPMKI() : receiver_->ClearSRTCPMKI();
    }
    return 0;
}

}  // namespace vme_engine
