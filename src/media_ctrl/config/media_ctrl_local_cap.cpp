// Media control: the local capability record of a join (bandwidths, SRTP
// key and salt, ports, codecs, directions), its media sockets, the local
// media address, the local user identity and the stream digest.
#include "media_ctrl/config/media_ctrl_local_cap.h"

#include <arpa/inet.h>

#include <cstring>
#include <initializer_list>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "support/media_view_ref.h"
#include "support/rtc_log.h"
#include "support/rtc_rand.h"
#include "support/securec.h"

namespace {

// Assembles the capability record a join offers and keeps the block fields around it.
// MediaCtrlConfigGetLocalCap drives the main path: it clears the record, draws the SRTP key, opens
// sockets through MediaCtrlGetRtpPort and ends with the auxiliary part, closing earlier sockets
// when a later one fails. Configured values come from the shared g_mediaCfg, per-session state
// from the block found by id. That block must already hold its session id and local media address
// when ports are requested.
constexpr uint32_t kIpv4TextLen = 16;
constexpr uint32_t kIpv6TextLen = 40;

// Only the verdict matters, so the parsed bytes are dropped; the buffer has IPv6 size because
// inet_pton writes 16 bytes for that family and 4 for IPv4. It returns 0 for malformed text and -1
// for an unsupported family, hence the exact test against 1.
bool ParsesAs(int family, const char *text)
{
    unsigned char scratch[sizeof(struct in6_addr)];
    return inet_pton(family, text, scratch) == 1;
}

// Shared by the video and auxiliary parts. The port is left out because it depends on the socket
// mode, so each caller fills it in afterwards.
void CopyVideoPart(MediaCtrlVideoCap &cap, const MediaCtrlVideoCodecEntry (&codecs)[MEDIA_CTRL_CODEC_ENTRIES],
                   uint32_t bandwidth, uint32_t direction)
{
    (void)memcpy_s(cap.codecs, sizeof(cap.codecs), codecs, sizeof(codecs));
    cap.bandwidth = bandwidth;
    cap.secCap = g_mediaCfg.secCap;
    cap.direction = direction;
}

// Undo step for a partly built record. The list should name only types opened earlier in the same
// call, since sockets are identified by session and type alone.
void CloseSockets(const MediaCtrlCbBlock *block, std::initializer_list<uint32_t> types)
{
    for (uint32_t type : types) {
        MEDIA_CTRL_CALL(RtcMediaCloseSocket)(block->mediaSessionId, type);
    }
}

// Offset of ssrc in [begin, end]; false outside or for an empty range.
bool OffsetIn(uint32_t ssrc, uint32_t begin, uint32_t end, uint32_t *offset)
{
    if (begin > end || ssrc < begin || ssrc > end) {
        return false;
    }
    *offset = ssrc - begin;
    return true;
}

// The pointer to member selects which 64-bit field is written, so both uid setters share one
// lookup and one failure path; an unknown id changes nothing.
void SetBlockUid(MediaCtrlCbId id, uint64_t MediaCtrlCbBlock::*field, uint64_t uid)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("fail to find media ctrl blk! mediaCtrlCbId:%u", id);
        return;
    }
    block->*field = uid;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlGetLogParam(const MediaCtrlLogSettings *settings, MediaFullLogParam *param)
{
    if (settings == nullptr || param == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetAllLog input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    (void)memset_s(param, sizeof(*param), 0, sizeof(*param));
    // strnlen stops at the end of the path array, so a path without a terminator is not read past
    // its 228 bytes.
    if (strncpy_s(param->acLogPath, sizeof(param->acLogPath), settings->path,
                  strnlen(settings->path, sizeof(settings->path))) != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed");
    }
    // Integer division drops the remainder: 10240 is passed on as 10, while anything from 0 to
    // 1023 becomes 0.
    constexpr int32_t kBytesPerKb = 1024;
    // The level is narrowed to 8 bits here, unlike the audio and video levels below, so it has to
    // lie within -128 to 127 to keep its value.
    param->SonaraLogLevel = static_cast<int8_t>(settings->level);
    param->uSonaraLogSize = static_cast<uint32_t>(settings->fileSizeKb / kBytesPerKb);
    param->uSonaraLogCount = static_cast<uint32_t>(settings->fileCount);
    param->iAudioLogLevel = settings->secondLevel;
    param->iAudioLogSize = settings->secondFileSizeKb / kBytesPerKb;
    param->iVideoLogLevel = settings->thirdLevel;
    param->iVideoLogSize = settings->thirdFileSizeKb / kBytesPerKb;
    param->bMediaLogSwitch = 1;
    param->SonaraLogMode = MEDIA_LOG_MODE_FILE;
    param->pMediaLogCallback = nullptr;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetLocalMediaAddr(MediaAddr *addr, const char *text, uint32_t length)
{
    if (addr == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetLocalMediaAddr input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The text need not be terminated within length; a null pointer counts as empty and ends in
    // the address error below.
    const size_t textLen = text == nullptr ? 0 : strnlen(text, length);
    char copy[MEDIA_IP_ADDR_LEN] = {0};
    // Requiring a length below the buffer size keeps at least one zero byte at the end of copy,
    // which inet_pton and strcpy_s rely on.
    if (textLen == 0 || textLen >= sizeof(copy)) {
        return MEDIA_CTRL_ERR_ADDRESS;
    }
    (void)memcpy_s(copy, sizeof(copy), text, textLen);
    // The address type is set only after both the parse and the copy succeed, so a failed attempt
    // falls through to the next family.
    if (ParsesAs(AF_INET, copy) && strcpy_s(addr->unIpAddr, kIpv4TextLen, copy) == 0) {
        addr->enAddrType = MEDIA_ADDR_IPV4;
        return MEDIA_CTRL_OK;
    }
    // The bound of 40 also refuses valid but longer spellings, such as a fully written IPv6
    // address with a dotted IPv4 tail of 45 characters.
    if (ParsesAs(AF_INET6, copy) && strcpy_s(addr->unIpAddr, kIpv6TextLen, copy) == 0) {
        addr->enAddrType = MEDIA_ADDR_IPV6;
        return MEDIA_CTRL_OK;
    }
    return MEDIA_CTRL_ERR_ADDRESS;
}

uint32_t MediaCtrlIsSupportSendOrRecvStream(MediaCtrlCbId id, uint32_t isVideo, uint32_t isSend)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return 0;
    }
    uint32_t direction = block->negotiated.audio.cap.direction;
    if (isVideo != 0) {
        // Until video is open there is no negotiated video direction to rely on, so the locally
        // offered one answers instead. Audio has no such fallback.
        direction = block->videoOpen == 1 ? block->negotiated.video.cap.direction : block->localCap.video.direction;
    }
    if (isSend != 0) {
        return (direction == MEDIA_CTRL_DIR_SENDRECV || direction == MEDIA_CTRL_DIR_SENDONLY) ? 1U : 0U;
    }
    return (direction == MEDIA_CTRL_DIR_SENDRECV || direction == MEDIA_CTRL_DIR_RECVONLY) ? 1U : 0U;
}

// *port is both input and output: callers load it with the configured base port and must read it
// again after success.
uint32_t MediaCtrlGetRtpPort(MediaCtrlCbBlock *block, uint32_t mediaType, uint16_t *port)
{
    if (block == nullptr || port == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetRtpPort input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // The stored address text is validated before the media layer sees it, and the socket call
    // receives the checked copy.
    MediaAddr addr{};
    if (MediaCtrlGetLocalMediaAddr(&addr, block->localMediaIp, sizeof(block->localMediaIp)) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlGetLocalMediaAddr err");
        return MEDIA_CTRL_ERR_ADDRESS;
    }
    const int32_t ret = MEDIA_CTRL_CALL(RtcMediaCreateSocket)(block->mediaSessionId, mediaType, addr.unIpAddr, port);
    if (ret != 0) {
        // The media layer's own code is passed back unchanged apart from the cast, so callers
        // compare with MEDIA_CTRL_OK rather than expect particular error values.
        RTC_LOG_ERR("call RtcMediaCreateSocket err, ret:%d", ret);
        return static_cast<uint32_t>(ret);
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetLocalCryptoParams(MediaCtrlCryptoParam *crypto, uint32_t enableSrtp, uint32_t appEncryption)
{
    if (crypto == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetLocalCryptoParams input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    (void)memset_s(crypto, sizeof(*crypto), 0, sizeof(*crypto));
    RTC_LOG_INF("MediaCtrlGetLocalCryptoParams enable srtp:%u", enableSrtp);
    if (enableSrtp == 0) {
        return MEDIA_CTRL_OK;
    }
    // The fields are filled before the random draw, so after a failure enabled is already 1; the
    // return code decides whether the record may be used.
    crypto->enabled = 1;
    crypto->suite = MEDIA_CTRL_CRYPTO_AES128_80;
    crypto->keyType = appEncryption != 0 ? MEDIA_CTRL_KEY_TYPE_FRAME_CRYPT : MEDIA_CTRL_KEY_TYPE_SRTP;
    crypto->keySaltLen = MEDIA_CTRL_KEY_SALT_LEN;
    if (RtcGenRandNumber(crypto->keySalt, MEDIA_CTRL_KEY_SALT_LEN) != 0) {
        RTC_LOG_ERR("Create crypto key fail");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    return MEDIA_CTRL_OK;
}

// Fills only the aux part and does not clear the rest of the record, which lets it run last in
// MediaCtrlConfigGetLocalCap.
uint32_t MediaCtrlConfigGetAuxLocalCap(MediaCtrlCbId id, uint32_t direction, uint32_t socketMode, uint16_t mixedPort,
                                       MediaCtrlLocalSdp *localCap)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || localCap == nullptr) {
        RTC_LOG_ERR("MediaCtrlConfigGetAuxLocalCap input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    CopyVideoPart(localCap->aux, g_mediaCfg.auxCodecs, g_mediaCfg.auxBitRate, direction);
    if (socketMode == MEDIA_CTRL_PORT_MODE_MIXED) {
        // In mixed mode the socket already exists, so its port is reused and nothing is opened
        // that would need closing.
        localCap->aux.port = mixedPort;
        return MEDIA_CTRL_OK;
    }
    uint16_t port = g_mediaCfg.auxBasePort;
    if (MediaCtrlGetRtpPort(block, RTC_MEDIA_SOCKET_AUX, &port) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlGetRtpPort aux err");
        return MEDIA_CTRL_ERR_PORT;
    }
    localCap->aux.port = port;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlConfigGetLocalCap(MediaCtrlCbId id, uint32_t mediaMask, uint32_t direction, uint32_t enableSrtp,
                                    uint32_t appEncryption, uint32_t socketMode, MediaCtrlLocalSdp *localCap)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlConfigGetLocalCap get block err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (localCap == nullptr || direction >= MEDIA_CTRL_DIR_COUNT) {
        RTC_LOG_ERR("MediaCtrlConfigGetLocalCap input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    (void)memset_s(localCap, sizeof(*localCap), 0, sizeof(*localCap));
    // The key is drawn before any socket is opened, so this failure leaves nothing to close.
    if (MediaCtrlGetLocalCryptoParams(&localCap->srtp.local, enableSrtp, appEncryption) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("get local crypto params fail");
        return MEDIA_CTRL_ERR_CRYPTO;
    }
    const bool mixed = socketMode == MEDIA_CTRL_PORT_MODE_MIXED;
    // Starts as the configured base and becomes the bound port in mixed mode; with separate
    // sockets it is never written to the record.
    uint16_t mixedPort = g_mediaCfg.mixedBasePort;
    if (mixed && MediaCtrlGetRtpPort(block, RTC_MEDIA_SOCKET_MIXED, &mixedPort) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlGetRtpPort one port err");
        return MEDIA_CTRL_ERR_PORT;
    }
    localCap->bandwidths = g_mediaCfg.bandwidths;
    localCap->audio.bandwidth = g_mediaCfg.audioBitRate;
    localCap->audio.direction = direction;
    (void)memcpy_s(localCap->audio.codecs, sizeof(localCap->audio.codecs), g_mediaCfg.audioCodecs,
                   sizeof(g_mediaCfg.audioCodecs));
    // One mixed port serves all parts: if the mixed socket is bound to 5000, audio, video and aux
    // each carry 5000. Otherwise each part asks for its own port.
    uint16_t audioPort = mixedPort;
    if (!mixed) {
        audioPort = g_mediaCfg.audioBasePort;
        if (MediaCtrlGetRtpPort(block, RTC_MEDIA_SOCKET_AUDIO, &audioPort) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("call MediaCtrlGetRtpPort audio err");
            return MEDIA_CTRL_ERR_PORT;
        }
    }
    localCap->audio.port = audioPort;
    // Without the video bit the video and aux parts stay zero from the memset above, and no
    // sockets are created for them.
    if ((mediaMask & MEDIA_CTRL_MEDIA_MASK_VIDEO) == 0) {
        return MEDIA_CTRL_OK;
    }
    CopyVideoPart(localCap->video, g_mediaCfg.videoCodecs, g_mediaCfg.videoBitRate, direction);
    uint16_t videoPort = mixedPort;
    if (!mixed) {
        videoPort = g_mediaCfg.videoBasePort;
        if (MediaCtrlGetRtpPort(block, RTC_MEDIA_SOCKET_VIDEO, &videoPort) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("call MediaCtrlGetRtpPort video err");
            // The audio socket was opened a few steps earlier, and the caller gets only an error,
            // so it is closed here.
            CloseSockets(block, {RTC_MEDIA_SOCKET_AUDIO});
            return MEDIA_CTRL_ERR_PORT;
        }
    }
    localCap->video.port = videoPort;
    const uint32_t ret = MediaCtrlConfigGetAuxLocalCap(id, direction, socketMode, mixedPort, localCap);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlConfigGetAuxLocalCap err");
        // The aux step can fail on its port only with separate sockets, where audio and video are
        // both open by now.
        CloseSockets(block, {RTC_MEDIA_SOCKET_AUDIO, RTC_MEDIA_SOCKET_VIDEO});
        return ret;
    }
    return MEDIA_CTRL_OK;
}

void MediaCtrlSetLocalUserId(MediaCtrlCbId id, const char *userId)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("fail to find media ctrl blk! mediaCtrlCbId:%u", id);
        return;
    }
    if (userId == nullptr || strcpy_s(block->localUserId, sizeof(block->localUserId), userId) != 0) {
        RTC_LOG_ERR("strcpy_s faied, localUserId");
    }
}

void MediaCtrlSetLocalUserUid(MediaCtrlCbId id, uint64_t uid)
{
    SetBlockUid(id, &MediaCtrlCbBlock::localUserUid, uid);
}

void MediaCtrlSetLocalAudioStreamUid(MediaCtrlCbId id, uint64_t uid)
{
    SetBlockUid(id, &MediaCtrlCbBlock::localAudioStreamUid, uid);
}

uint32_t MediaCtrlGetAudioSsrcIndex(const MediaCtrlCbBlock *block, uint32_t ssrc)
{
    if (block == nullptr) {
        return MEDIA_CTRL_CB_ID_NONE;
    }
    const MediaCtrlSdpAudio &audio = block->negotiated.audio;
    uint32_t offset = 0;
    // Both ends are inclusive. With top-N 100 to 102 and receive 200 to 209, SSRC 101 gives slot
    // 1.
    if (OffsetIn(ssrc, audio.topNSsrcBegin, audio.topNSsrcEnd, &offset)) {
        return offset;
    }
    if (OffsetIn(ssrc, audio.receiveSsrcBegin, audio.receiveSsrcEnd, &offset)) {
        // Receive slots follow the top-N slots so the two never overlap: in the same example SSRC
        // 205 gives 5 + 3 = 8. A reversed top-N range counts as size 0.
        const uint32_t topNSize =
            audio.topNSsrcBegin <= audio.topNSsrcEnd ? audio.topNSsrcEnd - audio.topNSsrcBegin + 1U : 0U;
        return offset + topNSize;
    }
    return 0xFFFFFFFFU;
}

uint32_t MediaCtrlSetStreamDigest(MediaCtrlCbId id, const char *digest)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock is NULL!");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    if (digest == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // A nonzero result here is the strcpy_s error code, not one of the MEDIA_CTRL values.
    return static_cast<uint32_t>(strcpy_s(block->streamDigest, sizeof(block->streamDigest), digest));
}

uint32_t MediaCtrlGetStreamDigest(MediaCtrlCbId id, char *buffer)
{
    if (buffer == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock is NULL!");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    // The bound is a constant because the buffer's size is not passed in; it leaves room for 64
    // characters and the terminator.
    const int ret = strcpy_s(buffer, MEDIA_CTRL_DIGEST_LEN, block->streamDigest);
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s digest failed: %d", ret);
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

}  // extern "C"

extern "C" void MediaCtrlReleaseLocalView(uint32_t flag)
{
    if (g_mediaCfg.localView != nullptr) {
        MediaCallObjectiveCRelease(g_mediaCfg.localView);
        // Clearing the pointer keeps a repeated call from releasing the same view twice.
        g_mediaCfg.localView = nullptr;
    }
    // Runs even when no view was held, so the mode can be reset on its own.
    if (flag == 0) {
        g_mediaCfg.localViewDisplayMode = 1;
    }
}
