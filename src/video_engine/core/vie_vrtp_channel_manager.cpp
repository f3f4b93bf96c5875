// The channel manager of net-adapt mode 1.
#include "video_engine/core/vie_vrtp_channel_manager.h"

#include <algorithm>

#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Size of the fixed RTP header, without CSRC entries or extension. ReceivedRTPPacket refuses
// anything shorter, so reading the payload type from byte 1 stays inside the buffer.
constexpr uint32_t kRtpHeaderBytes = 12;

}  // namespace

VieVrtpChannelManager::VieVrtpChannelManager(int32_t engineId, uint32_t numberOfCores)
    : ViEChannelManager(engineId, numberOfCores)
{
}

// The connections are reached through static functions of ViEConnection and are not members here,
// so they have to be dropped by an explicit call. This body runs ahead of the base class
// destructor.
VieVrtpChannelManager::~VieVrtpChannelManager()
{
    ViEConnection::DeleteAllConnections();
}

// The object behind the returned ViEChannel pointer is a ViEVrtpChannel, the type that the Vrtp()
// calls in this file work with. The process thread is dereferenced here, so it must have been set
// before the first channel is made.
ViEChannel *VieVrtpChannelManager::NewChannel(int32_t channelId, int32_t channelType, int32_t dataType)
{
    return new ViEVrtpChannel(channelId, EngineId(), NumberOfCores(), *ModuleProcessThread(), channelType, dataType);
}

// Takes the channel out of the connection that carries it. A channel without a stream has nothing
// to give back and is left alone.
void VieVrtpChannelManager::ReleaseChannel(ViEChannel *channel)
{
    ViEVrtpChannel *vrtp = Vrtp(channel);
    if (vrtp->GetVrtpStream() == nullptr) {
        return;
    }
    // The channel knows its connection id but not the type, and an id is looked up per type, so
    // both types are tried. The first connection that answers 0 has released the channel and ends
    // the search.
    for (uint32_t type = 0; type <= 1; ++type) {
        std::shared_ptr<ViEConnection> connection = ViEConnection::GetConnection(type, vrtp->GetConnectionId());
        if (connection != nullptr && connection->ReleaseChannel(vrtp) == 0) {
            return;
        }
    }
    // Not found in a connection: the channel still lets go of the stream.
    vrtp->ResetVrtpStream();
}

// Links the two channels through the base class, then registers the encoder with the encode
// channel as well. A base failure is returned unchanged and skips that second step; a missing
// encode channel after a successful link still gives 0.
int32_t VieVrtpChannelManager::ConnectEncDecChannel(int32_t encChannelId, int32_t decChannelId)
{
    int32_t result = -1;
    {
        // This scope serves the trace only and closes before the base call, so the base class runs
        // without this read lock held by us.
        RWLockReadScope scope(MapLock());
        ViEChannel *encChannel = ChannelLocked(encChannelId);
        ViEEncoder *encoder = EncoderLocked(encChannelId);
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "vieEncoder address:%p, encChannel->_iDataType:%d",
                  static_cast<void *>(encoder), encChannel != nullptr ? encChannel->DataType() : -1);
    }
    result = ViEChannelManager::ConnectEncDecChannel(encChannelId, decChannelId);
    if (result != 0) {
        return result;
    }
    // The lock was released in between, so the channel and encoder are looked up again: pointers
    // from the first scope may no longer be valid.
    RWLockReadScope scope(MapLock());
    ViEChannel *encChannel = ChannelLocked(encChannelId);
    ViEEncoder *encoder = EncoderLocked(encChannelId);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "decode channel(%d) vieEncoder(%p)", decChannelId,
              static_cast<void *>(encoder));
    // The base linked the decoder channel; the encoder channel's own stream
    // notifications reach the encoder too.
    if (encChannel != nullptr) {
        (void)encChannel->RegisterSendEncoder(encoder);
    }
    return 0;
}

int32_t VieVrtpChannelManager::DisconnectEncDecChannel(int32_t encChannelId, int32_t decChannelId)
{
    return ViEChannelManager::DisconnectEncDecChannel(encChannelId, decChannelId);
}

// Gives the parameters to the channel and, converted by ScopeOf, to its encoder if there is one.
// The results of both calls are dropped, and 0 comes back for a missing channel too, so the caller
// can't tell from the return value whether anything was applied.
int32_t VieVrtpChannelManager::SetNetATESendParam(int32_t channelId, const NetATESendParam &params)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kTellMissing, [&](ViEChannel &channel) {
        (void)channel.SetNetATESendParam(params);
        ViEEncoder *encoder = EncoderLocked(channelId);
        if (encoder != nullptr) {
            (void)encoder->SetScope(ScopeOf(params));
        }
    });
    return 0;
}

// Turns the ladder into the encoder's table, one row per entry. Only the first rowCount rows are
// filled; the others keep the values that the initialisation gave them.
ViEEncoderScope VieVrtpChannelManager::ScopeOf(const NetATESendParam &params)
{
    ViEEncoderScope scope{};
    scope.width = params.width;
    scope.height = params.height;
    // Caps the count at the size of the ladder array, so a larger ladderCount can't make the loop
    // read past its end. A count of 0 gives a scope with a width and height but no rows.
    const uint32_t rows = std::min<uint32_t>(params.ladderCount, static_cast<uint32_t>(kNetATELadderSize));
    scope.rowCount = rows;
    for (uint32_t i = 0; i < rows; ++i) {
        const NetATELadderEntry &entry = params.ladder[i];
        // The position in the row is the only thing that tells the values apart: width, height,
        // lowest and highest frame rate, lowest and highest quality bit rate. A change of this
        // order must be matched wherever the rows are read.
        const uint32_t row[kEncoderScopeColumns] = {entry.width,        entry.height,
                                                    entry.minFrameRate, entry.maxFrameRate,
                                                    entry.minQualityBitrate, entry.maxQualityBitrate};
        std::copy(row, row + kEncoderScopeColumns, scope.rows[i]);
    }
    return scope;
}

int32_t VieVrtpChannelManager::CreateDecChannel(int32_t &channelId, int32_t dataType)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "channe id:%dl", channelId);
    return ViEChannelManager::CreateDecChannel(channelId, dataType);
}

// A missing channel is traced, but its code kViEChannelManagerNoChannel goes back to the caller as
// it is, while the two functions below turn the same code into -1.
int32_t VieVrtpChannelManager::RecvStreamIdChangeCallback(void *handle, uint64_t userId, int32_t channelId,
                                                          ChannelMsgCallback callback)
{
    const int32_t result = ViEChannelManager::RecvStreamIdChangeCallback(handle, userId, channelId, callback);
    if (result == kViEChannelManagerNoChannel) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(channelId), "RecvStreamIdChangeCallback %d error", channelId);
    }
    return result;
}

int32_t VieVrtpChannelManager::RecvStreamChangeCallback(void *handle, uint64_t userId, int32_t channelId,
                                                        ChannelMsgCallback callback)
{
    const int32_t result = ViEChannelManager::RecvStreamChangeCallback(handle, userId, channelId, callback);
    // Only the missing-channel code is replaced by -1; every other result of the base class passes
    // through.
    return result == kViEChannelManagerNoChannel ? -1 : result;
}

int32_t VieVrtpChannelManager::RecvDecoderFrameChgCallback(void *handle, uint64_t userId, int32_t channelId,
                                                           ChannelMsgCallback callback)
{
    const int32_t result = ViEChannelManager::RecvDecoderFrameChgCallback(handle, userId, channelId, callback);
    return result == kViEChannelManagerNoChannel ? -1 : result;
}

// WithChannel returns false when the channel is not found. That is traced and nothing more: the
// result is 0 either way, and what the channel itself answers is dropped.
int32_t VieVrtpChannelManager::SetNetATERTPExtHeadStreamID(int32_t channelId, int32_t kind, int32_t id,
                                                           uint64_t streamId)
{
    if (!WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways,
                     [&](ViEChannel &channel) { (void)channel.SetNetATERTPExtHeadStreamID(kind, id, streamId); })) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(channelId), " not found channel  %d %llu", channelId,
                  static_cast<unsigned long long>(streamId));
    }
    return 0;
}

// Returns 0 whether or not the channel exists; the trace inside the callback appears only when it
// was found.
int32_t VieVrtpChannelManager::SetNetATESendRtpSeq(int32_t channelId, uint16_t sequence)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways, [&](ViEChannel &channel) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "SetNetATESendRtpSeq vieChannel:%p uiSeq:%u",
                  static_cast<void *>(&channel), static_cast<unsigned>(sequence));
        (void)channel.SetNetATESendRtpSeq(sequence);
    });
    return 0;
}

int32_t VieVrtpChannelManager::SetNETATERecvTMMBR(int32_t channelId, int32_t kind, uint32_t bitrate)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelIdBlank, ForwardEnd::kAlways, [&](ViEChannel &channel) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "channel ID : %d, %p", channelId,
                  static_cast<void *>(&channel));
        (void)channel.SetNETATERecvTMMBR(kind, bitrate);
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "uiTMMBR : %d", static_cast<int>(bitrate));
    });
    return 0;
}

// The remote stream reception is switched first and RTCP second, with the same enable value. Only
// the RTCP call decides the result, which stays -1 when the channel is missing and the callback
// never runs.
int32_t VieVrtpChannelManager::EnableRTCP(int32_t channelId, int32_t enable)
{
    int32_t result = -1;
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kTellMissing, [&](ViEChannel &channel) {
        (void)Vrtp(&channel)->EnableRcvRemoteStream(enable);
        result = channel.EnableRTCP(enable);
    });
    return result;
}

int32_t VieVrtpChannelManager::SetChannelFlag(int32_t channelId, int32_t flag)
{
    (void)WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kTellMissing,
                      [&](ViEChannel &channel) { (void)Vrtp(&channel)->SetChannelFlag(flag); });
    return 0;
}

// Checks the packet, follows a change of payload type, lets the channel look at the padding, and
// then passes the packet to the channel's type 1 connection. Returns -1 for a null pointer, a
// packet shorter than the header or a missing connection, else the connection's own result.
int32_t VieVrtpChannelManager::ReceivedRTPPacket(ViEChannel *channel, uint8_t *data, int32_t length)
{
    if (channel == nullptr || data == nullptr || length < static_cast<int32_t>(kRtpHeaderBytes)) {
        return -1;
    }
    ViEVrtpChannel *vrtp = Vrtp(channel);
    // The top bit of byte 1 is the RTP marker and must be masked off, or the last packet of a
    // frame would look like a change of payload type. For example 0xE2 gives 0x62, which is 98.
    const uint8_t payloadType = data[1] & 0x7F;
    if (payloadType != vrtp->GetRecvPayloadType()) {
        const int32_t codecType = vrtp->GetCodecTypeFromPT(payloadType);
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channel->ChannelId()),
                  "Payload type changed from %u to %u, current codec type: %d",
                  static_cast<unsigned>(vrtp->GetRecvPayloadType()), static_cast<unsigned>(payloadType), codecType);
        // An unknown payload type is counted but not stored, so the next packet carrying it comes
        // through this branch and is counted again. The packet itself is not dropped here and
        // still goes on to the connection.
        if (codecType == -1) {
            vrtp->CountUnknownPayloadType();
        } else {
            // The current parameters are read before they are written back, so that the fields
            // other than codecType keep what the channel reported.
            VrtpCodecParams params{};
            (void)vrtp->GetCodecParams(params);
            // Codec type 2 selects H.265; every other known type is treated as H.264.
            params.codecType = codecType == 2 ? VRTP_CODEC_H265 : VRTP_CODEC_H264;
            (void)vrtp->SetCodecParams(params);
            // Stored only after the codec is switched. From here on packets of this payload type
            // skip the whole block.
            vrtp->SetRecvPayloadType(payloadType);
        }
    }
    vrtp->ParseRTPPadding(data, static_cast<uint32_t>(length));
    std::shared_ptr<ViEConnection> connection = ViEConnection::GetConnection(1, vrtp->GetConnectionId());
    if (connection == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(channel->ChannelId()), "connection(id:%u, type:%d) is null",
                  vrtp->GetConnectionId(), 1);
        return -1;
    }
    return connection->InputRtpPacket(data, static_cast<uint32_t>(length));
}

// Passes an RTCP packet with the channel's stream to the connection. Unlike the RTP path it
// accepts any length above 0, and it needs a stream as well as a connection: without either one
// the result stays -1.
int32_t VieVrtpChannelManager::ReceivedRTCPPacket(ViEChannel *channel, uint8_t *data, int32_t length,
                                                  int32_t dataTypeFlag)
{
    if (channel == nullptr || data == nullptr || length <= 0) {
        return -1;
    }
    ViEVrtpChannel *vrtp = Vrtp(channel);
    int32_t result = -1;
    // The stream pointer is used only inside this callback, and the connection gets it there too.
    // The return statements in it leave just the callback, so result carries the outcome out.
    vrtp->WithStream([&](VrtpStream *stream) {
        if (stream == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(channel->ChannelId()), "vrtpStream is null");
            return;
        }
        // The flag is turned round: 0 picks connection type 1, the one RTP input uses, and any
        // other value picks type 0, the one the send statistics are read from.
        const uint32_t type = dataTypeFlag == 0 ? 1 : 0;
        std::shared_ptr<ViEConnection> connection = ViEConnection::GetConnection(type, vrtp->GetConnectionId());
        if (connection == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(channel->ChannelId()), "connection(id:%u, type:%d) is null",
                      vrtp->GetConnectionId(), static_cast<int>(type));
            return;
        }
        result = connection->InputRtcpPacket(stream, data, static_cast<uint32_t>(length));
    });
    return result;
}

// Sets the bandwidth estimation bounds of one connection, found by type and id. No channel is
// involved, so the map lock isn't taken.
int32_t VieVrtpChannelManager::SetBweParams(const VrtpConnectionBweSettings &settings)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(),
              "Set vrtp connection(id:%d,type:%d) bwe params, curr : %d, max : %d, min : %d, type: %d ",
              static_cast<int>(settings.connectionId), static_cast<int>(settings.connectionType),
              static_cast<int>(settings.current), static_cast<int>(settings.maximum),
              static_cast<int>(settings.minimum), 0);
    std::shared_ptr<ViEConnection> connection =
        ViEConnection::GetConnection(settings.connectionType, settings.connectionId);
    if (connection == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "vrtp connection(id:%d,type:%d) is not found",
                  static_cast<int>(settings.connectionId), static_cast<int>(settings.connectionType));
        return -1;
    }
    // The order here is current, minimum, maximum, which differs from the trace above with its
    // maximum before its minimum. A current of 500 with bounds 100 and 2000 is passed as 500, 100,
    // 2000, 0.
    return connection->SetConnectionParams({settings.current, settings.minimum, settings.maximum, 0});
}

// Reads from a type 0 connection, so an id that exists only as type 1 counts as missing. Any
// negative answer becomes -1, while 0 and above are returned as they are: -7 gives -1, but 3 stays
// 3.
int32_t VieVrtpChannelManager::GetSendNetInfoStatistics(int32_t connectionId, VrtpConnectionSendStatistic *statistics)
{
    std::shared_ptr<ViEConnection> connection =
        ViEConnection::GetConnection(0, static_cast<uint32_t>(connectionId));
    if (connection == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), " send connection(id:%u, type:%d) is null.",
                  static_cast<uint32_t>(connectionId), 0);
        return -1;
    }
    const int32_t ret = connection->GetSendStatistics(statistics);
    if (ret < 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "VRTP getSendNetInfoStatistics failed, ret: %d", ret);
        return -1;
    }
    return ret;
}

// The receiving counterpart, which looks only among type 1 connections and treats results the same
// way.
int32_t VieVrtpChannelManager::GetRecvNetInfoStatistics(int32_t connectionId, VrtpConnectionRecvStatistic *statistics)
{
    std::shared_ptr<ViEConnection> connection =
        ViEConnection::GetConnection(1, static_cast<uint32_t>(connectionId));
    if (connection == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), " recv connection(id:%u, type:%d) is null.",
                  static_cast<uint32_t>(connectionId), 1);
        return -1;
    }
    const int32_t ret = connection->GetRecvStatistics(statistics);
    if (ret < 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "VRTP getRecvNetInfoStatistics failed, ret: %d", ret);
        return -1;
    }
    return ret;
}

// The new id is written to connectionId only on success; after a failure the caller's variable
// keeps its old value.
int32_t VieVrtpChannelManager::CreateConnection(int32_t &connectionId, int32_t type)
{
    uint32_t id = 0;
    std::shared_ptr<ViEConnection> connection = ViEConnection::Create(static_cast<uint32_t>(type), id);
    if (connection == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Create connection failed, id:%u, type:%d", id, type);
        return -1;
    }
    connectionId = static_cast<int32_t>(id);
    return 0;
}

int32_t VieVrtpChannelManager::DeleteConnection(int32_t connectionId, int32_t type)
{
    // ViEConnection takes the type first and the id second, the reverse of this interface. Both
    // are plain unsigned numbers there, so swapping them would compile without complaint.
    return ViEConnection::DeleteConnection(static_cast<uint32_t>(type), static_cast<uint32_t>(connectionId));
}

// Looks up a connection and traces a miss, so callers only need to test for null. The shared
// pointer keeps the connection alive while the caller works with it, even if it is deleted
// meanwhile.
std::shared_ptr<ViEConnection> VieVrtpChannelManager::FindConnection(int32_t connectionId, int32_t type) const
{
    std::shared_ptr<ViEConnection> connection =
        ViEConnection::GetConnection(static_cast<uint32_t>(type), static_cast<uint32_t>(connectionId));
    if (connection == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "vrtp connection(id:%d,type:%d) is not found", connectionId,
                  type);
    }
    return connection;
}

// Finds the two channels and the connection that adding and removing a stream both need. The
// caller must hold the map lock for as long as it uses the channels. enc and dec are written only
// when all three were found, so they may be used only after a true result.
bool VieVrtpChannelManager::StreamPartiesLocked(int32_t connectionId, int32_t type, int32_t encChannelId,
                                                int32_t decChannelId, ViEVrtpChannel **enc, ViEVrtpChannel **dec,
                                                std::shared_ptr<ViEConnection> *connection)
{
    ViEChannel *encChannel = ChannelLocked(encChannelId);
    if (encChannel == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "encode channel(%d) is not create", encChannelId);
        return false;
    }
    ViEChannel *decChannel = ChannelLocked(decChannelId);
    if (decChannel == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "decode channel(%d) is not create", decChannelId);
        return false;
    }
    *connection = FindConnection(connectionId, type);
    if (*connection == nullptr) {
        return false;
    }
    *enc = Vrtp(encChannel);
    *dec = Vrtp(decChannel);
    return true;
}

// Joins an encode and a decode channel on a connection. Two combinations are accepted: encode data
// type 0 with decode data type 2 on connection type 0 (upstream), and encode 2 with decode 0 on
// connection type 1 (downstream). Anything else, such as 0 and 2 on type 1, ends in -1.
int32_t VieVrtpChannelManager::AddConnectionStream(int32_t connectionId, int32_t type, int32_t encChannelId,
                                                   int32_t decChannelId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(),
              "encChannelId: %d decChannelId: %d, enConnectionType: %d connectionId:%d", encChannelId, decChannelId,
              type, connectionId);
    // Held to the end of the function, because the channel pointers found under it are used until
    // the connection has taken them.
    RWLockReadScope scope(MapLock());
    ViEVrtpChannel *enc = nullptr;
    ViEVrtpChannel *dec = nullptr;
    std::shared_ptr<ViEConnection> connection;
    if (!StreamPartiesLocked(connectionId, type, encChannelId, decChannelId, &enc, &dec, &connection)) {
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "encode data type: %d, decode data type :%d", enc->DataType(),
              dec->DataType());
    // The decode channel takes over the encode channel's SSRC pair, both as its local and as its
    // remote one, before the connection joins the two.
    uint32_t rtpSsrc = 0;
    uint32_t rtcpSsrc = 0;
    (void)enc->GetLocalSSRC(rtpSsrc, rtcpSsrc);
    (void)dec->SetLocalSSRC(rtpSsrc, rtcpSsrc);
    (void)dec->SetRemoteSSRC(rtpSsrc, rtcpSsrc);
    if (enc->DataType() == 0 && type == 0 && dec->DataType() == 2) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "Add upstream.");
        return connection->ConnectChannel(enc, dec, true);
    }
    if (enc->DataType() == 2 && type == 1 && dec->DataType() == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "Add downstream.");
        return connection->ConnectChannel(enc, dec, false);
    }
    VME_TRACE(kTraceModule, kTraceError, TraceId(), "Add stream failed.");
    return -1;
}

// Accepts the same two combinations as AddConnectionStream, so a stream is removed with the ids
// and the type it was added with.
int32_t VieVrtpChannelManager::RemoveConnectionStream(int32_t connectionId, int32_t type, int32_t encChannelId,
                                                      int32_t decChannelId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(),
              "encChannelId: %d decChannelId: %d, enConnectionType: %d connectionId:%d", encChannelId, decChannelId,
              type, connectionId);
    RWLockReadScope scope(MapLock());
    ViEVrtpChannel *enc = nullptr;
    ViEVrtpChannel *dec = nullptr;
    std::shared_ptr<ViEConnection> connection;
    if (!StreamPartiesLocked(connectionId, type, encChannelId, decChannelId, &enc, &dec, &connection)) {
        return -1;
    }
    if (enc->DataType() == 0 && type == 0 && dec->DataType() == 2) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "Remove upstream.");
        return connection->DisconnectChannel(enc, dec);
    }
    if (enc->DataType() == 2 && type == 1 && dec->DataType() == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "Remove downstream.");
        // The arguments change places compared with the upstream case, so the channel of data type
        // 0 is passed first and the one of data type 2 second in both directions.
        return connection->DisconnectChannel(dec, enc);
    }
    VME_TRACE(kTraceModule, kTraceError, TraceId(), "Remove stream faild.");
    return -1;
}

// The callback arrives as an untyped pointer and is converted back without a check, so it must
// really be a ChannelMsgCallback. userId is handed over along with it.
int32_t VieVrtpChannelManager::RegisterConnectionBandwidthNotifyCallback(int32_t connectionId, int32_t type,
                                                                         uint64_t userId, void *callback)
{
    std::shared_ptr<ViEConnection> connection = FindConnection(connectionId, type);
    if (connection == nullptr) {
        return -1;
    }
    return connection->RegisterBandwidthNotifyCallback(userId, reinterpret_cast<ChannelMsgCallback>(callback));
}

// A value other than 0 sets the padding and 0 removes it. A missing channel gives -1; otherwise
// the result is 0, whatever SetPaddingData answers.
int32_t VieVrtpChannelManager::UpdateRtpStreamTypePadding(int32_t channelId, int32_t padding)
{
    RWLockReadScope scope(MapLock());
    ViEChannel *channel = ChannelLocked(channelId);
    if (channel == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(channelId), "Channel %d does not exist", channelId);
        return -1;
    }
    if (padding != 0) {
        // The padding is handed over as a single byte of data, so just the low eight bits of the
        // argument count.
        const uint8_t value = static_cast<uint8_t>(padding);
        (void)Vrtp(channel)->SetPaddingData(2, &value, 1);
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "set stream padding:%d", padding);
    } else {
        (void)Vrtp(channel)->SetPaddingData(2, nullptr, 0);
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(channelId), "unset stream padding");
    }
    return 0;
}

// The result is the channel's own answer, so -1 may come from the channel as well as from a
// missing one; the trace is written only in the second case.
int32_t VieVrtpChannelManager::UpdateRemoteStreamStatus(int32_t channelId, int32_t status)
{
    int32_t result = -1;
    if (!WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kTellMissing,
                     [&](ViEChannel &channel) { result = Vrtp(&channel)->UpdateRemoteStreamStatus(status); })) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(channelId), "Channel %d does not exist", channelId);
    }
    return result;
}

// Both the user data and the callback change type on the way: the pointer travels as a 64-bit
// number, and the callback must be a ChannelMsgCallback behind its untyped pointer. Returns the
// channel's answer, or -1 when there is no such channel.
int32_t VieVrtpChannelManager::SetNoStreamFramesSentCB(void *userData, int32_t channelId, void *callback)
{
    int32_t result = -1;
    if (!WithChannel(channelId, ForwardEntry::kChannelId, ForwardEnd::kTellMissing, [&](ViEChannel &channel) {
            result = Vrtp(&channel)->SetNoStreamFramesSentCB(reinterpret_cast<uint64_t>(userData),
                                                             reinterpret_cast<ChannelMsgCallback>(callback));
        })) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(channelId), "Channel %d does not exist", channelId);
    }
    return result;
}

}  // namespace vme_engine
