// SRTP and SRTCP settings of encoder and decoder channels.
#include "video_engine/api/vme_v_srtp.h"

#include <string.h>

#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

// Turns SRTP and SRTCP on or off for encoder and decoder channels and reads back the stored
// setting. The exported calls differ only in two choices, encoder or decoder and RTP or RTCP,
// which they hand to SetDirection or GetDirection. A set passes the entry check, the data type
// check and the encryption interface before SetSrtpParams stops a started channel, changes the
// session and starts it again. SrtpView lets that code work on either kind of channel record.
// Flags and parameter records live in the channel itself, so the engine mutex has to be held
// around each change.
constexpr uint32_t kMinWindow = 128;
constexpr uint32_t kMaxWindow = 4096;
constexpr uint32_t kMaxKeyText = 30;

// One channel's SRTP state, whichever its kind.
struct SrtpView {
    int32_t channel;
    // The pointers lead into the channel's own record, so a write through a const view still
    // changes the channel.
    uint32_t *srtpEnable;
    uint32_t *srtcpEnable;
    VME_V_SRTP_PARAMS *srtp;
    VME_V_SRTP_PARAMS *srtcp;
    // A copy taken when the view is made: it keeps telling whether the channel ran before
    // StopChannel, which is what Restart goes by.
    bool started;
    // Kept untyped; encoder decides which record type it is cast back to.
    void *handle;
    bool encoder;
};

// The cast is unchecked, so bEncoder must match the real kind of handle, and handle must already
// have been validated by the caller.
SrtpView ViewOf(void *handle, uint32_t bEncoder)
{
    if (bEncoder != 0) {
        auto *enc = static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
        return {enc->iChannelId, &enc->bSrtpEnable, &enc->bSrtcpEnable, &enc->stSrtpParams, &enc->stSrtcpParams,
                enc->bStarted != 0, handle, true};
    }
    auto *dec = static_cast<VME_V_DEC_CHANNEL_HANDLE *>(handle);
    return {dec->iChannelId, &dec->bSrtpEnable, &dec->bSrtcpEnable, &dec->stSrtpParams, &dec->stSrtcpParams,
            dec->bStarted != 0, handle, false};
}

uint32_t StopChannel(const SrtpView &view)
{
    return view.encoder ? EncoderChannel_Stop_Internal(static_cast<VME_V_ENC_CHANNEL_HANDLE *>(view.handle))
                        : DecoderChannel_Stop_Internal(static_cast<VME_V_DEC_CHANNEL_HANDLE *>(view.handle));
}

// Does nothing for a channel that was not running when the view was made, so changing the setting
// never starts a stopped channel. The result of the start is dropped; callers return the code of
// their own operation.
void Restart(const SrtpView &view)
{
    if (!view.started) {
        return;
    }
    (void)(view.encoder ? EncoderChannel_Start_Internal(static_cast<VME_V_ENC_CHANNEL_HANDLE *>(view.handle))
                        : DecoderChannel_Start_Internal(static_cast<VME_V_DEC_CHANNEL_HANDLE *>(view.handle)));
}

}  // namespace

bool VmeVEnsureEncryption()
{
    VmeVEngineBlock &engine = VmeVEngine();
    // The cached pointer doubles as the "already done" mark: InitSrtp runs only on the call that
    // obtains the interface, which keeps its start count from growing with every setting.
    if (engine.vieEncryption != nullptr) {
        return true;
    }
    engine.vieEncryption = vme_engine::ViEEncryption::GetInterface(engine.videoEngine);
    if (engine.vieEncryption == nullptr) {
        VME_V_API_ERROR("VieEEncryption::GetInterface() failed!");
        return false;
    }
    (void)InitSrtp();
    return true;
}

// Reads params without a null check and changes nothing. The first rule broken decides the trace
// line, while the returned code is the same for each of them. bRtp matters only for the
// authentication rule of SRTCP.
uint32_t CodecCheckSrtpParams(const VME_V_SRTP_PARAMS *params, uint32_t bRtp)
{
    if (params->uiMkiLength > VME_V_SRTP_MAX_MKI_LEN) {
        VME_V_API_ERROR("uiMkiLength(xxx) > VME_SRTP_MAX_MKI_LEN!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // SRTCP must be authenticated. SRTP may go without authentication, but then the later check
    // demands a cipher: AES128 with VME_V_AUTH_NULL passes for RTP and fails here for RTCP.
    if (bRtp == 0 && params->eAuthType == VME_V_AUTH_NULL) {
        VME_V_API_ERROR("When enable SRTCP, AuthType[xxx] is invalid!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->eCipherType > VME_V_CIPHER_AES128) {
        VME_V_API_ERROR("CipherType[xxx] is invalid!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // The accepted values are 0 and 3, not a range, so 1 and 2 are refused as well.
    if (params->eAuthType != VME_V_AUTH_NULL && params->eAuthType != VME_V_AUTH_HMACSHA1) {
        VME_V_API_ERROR("AuthType[xxx] is invalid!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // A setting that neither encrypts nor authenticates would report SRTP
    // on while protecting nothing.
    if (params->eCipherType == VME_V_CIPHER_NULL && params->eAuthType == VME_V_AUTH_NULL) {
        VME_V_API_ERROR("CipherType and AuthType are both NULL: nothing would be protected!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // Measured within its 32-byte field, never beyond.
    if (params->aucSrtpKey[0] != 0 &&
        strnlen(reinterpret_cast<const char *>(params->aucSrtpKey), VME_V_SRTP_KEY_LEN) > kMaxKeyText) {
        VME_V_API_ERROR("aucSrtpKey is wrong: the length of aucSrtpKey is larger than 30:the length of aucSrtpKey = "
                        "xxx!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // The stated length has to agree with the cipher: exactly 30 for AES128 and exactly 0 for the
    // null cipher.
    if (params->eCipherType == VME_V_CIPHER_AES128 && params->uiCipherKeyLen != 30) {
        VME_V_API_ERROR("CipherKeyLen is not 30 when  eCipherType = CIPHER_AES128: CipherKeyLen = xxx!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->eCipherType == VME_V_CIPHER_NULL && params->uiCipherKeyLen != 0) {
        VME_V_API_ERROR("uiCipherKeyLen is not 0 when eCipherType = CIPHER_NULL: uiCipherKeyLen = xxx");
        return VME_V_ERR_INVALID_PARAM;
    }
    // For example a key length of 20 with a tag length of 10 passes, while a tag length of 0 or 13
    // or a key length of 21 is refused.
    if (params->eAuthType == VME_V_AUTH_HMACSHA1 &&
        (params->uiAuthKeyLen > 20 || params->uiAuthTagLen < 1 || params->uiAuthTagLen > 12)) {
        VME_V_API_ERROR("uiAuthKeyLen or uiAuthTagLen is wrong when AuthType = AUTH_HMACSHAL!uiAuthKeyLen = xxx, "
                        "uiAuthTagLen = xxx!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->eAuthType == VME_V_AUTH_NULL && (params->uiAuthKeyLen != 0 || params->uiAuthTagLen != 0)) {
        VME_V_API_ERROR("uiAuthKeyLen or uiAuthTagLen is not 0 when AuthType = AUTH_NULL!,uiAuthKeyLen = xxx,"
                        "uiAuthTagLen =  xxx");
        return VME_V_ERR_INVALID_PARAM;
    }
    return 0;
}

// Needs the encryption interface in place, so VmeVEnsureEncryption must have succeeded before.
// params is read only for an enable and may be null for a disable.
uint32_t SetSrtpParams(void *handle, uint32_t bEnable, uint32_t bRtp, uint32_t bEncoder, VME_V_SRTP_PARAMS *params)
{
    const SrtpView view = ViewOf(handle, bEncoder);
    // The session is changed only while the channel is stopped. If the stop fails, nothing has
    // been altered yet and its code is passed on.
    if (view.started) {
        const uint32_t code = StopChannel(view);
        if (code != 0) {
            VME_V_API_ERROR("EncoderChannel_Stop_Internal channle(%p) failed!", handle);
            return code;
        }
    }
    vme_engine::ViEEncryption *encryption = VmeVEngine().vieEncryption;
    const int32_t rtp = static_cast<int32_t>(bRtp);
    const int32_t encoder = static_cast<int32_t>(bEncoder);
    uint32_t *flag = bRtp != 0 ? view.srtpEnable : view.srtcpEnable;
    // The MKI is taken off before the session it belongs to. A failure in either step restarts the
    // channel and leaves the flag as it was; on success the flag is still unchanged, because
    // SetDirection clears it.
    if (bEnable == 0) {
        if (encryption->DisableSRTPMKI(view.channel, rtp, encoder) != 0) {
            Restart(view);
            VME_V_API_ERROR("DisableSRTPMKI channle(%p) failed!", handle);
            return VME_V_ERR_FAILED;
        }
        if (encryption->DisableSRTP(view.channel, rtp, encoder) != 0) {
            Restart(view);
            VME_V_API_ERROR("DisableSRTP channle(%p) failed!", handle);
            return VME_V_ERR_FAILED;
        }
        Restart(view);
        return 0;
    }
    // Checked before any session call, so a refused record leaves the earlier session, flag and
    // stored record untouched and the channel runs on as before.
    const uint32_t check = CodecCheckSrtpParams(params, bRtp);
    if (check != 0) {
        Restart(view);
        return check;
    }
    // An out-of-range window is replaced, not refused, and goes to the minimum from both sides: 64
    // becomes 128 and 5000 also becomes 128. The caller's own record is changed, and the stored
    // copy carries the corrected value.
    if (params->uiWindowSize < kMinWindow || params->uiWindowSize > kMaxWindow) {
        params->uiWindowSize = kMinWindow;
    }
    // From here on a failure leaves the direction without a session: its
    // flag is cleared and the channel stays stopped, so nothing flows
    // unprotected while the setting is in doubt.
    const auto failed = [&](const char *line) {
        VME_V_API_ERROR(line, handle);
        *flag = 0;
        return VME_V_ERR_FAILED;
    };
    // An earlier setting is removed before the new one is enabled. With both flags 0 no session is
    // on record, and the two calls are skipped.
    if (*view.srtpEnable != 0 || *view.srtcpEnable != 0) {
        if (encryption->DisableSRTPMKI(view.channel, rtp, encoder) != 0) {
            return failed("DisableSRTPMKI channle(%p) failed!");
        }
        if (encryption->DisableSRTP(view.channel, rtp, encoder) != 0) {
            return failed("channle(%p)failed!");
        }
    }
    if (encryption->EnableSRTP(view.channel, static_cast<int32_t>(params->eCipherType),
                               static_cast<int32_t>(params->uiCipherKeyLen), static_cast<int32_t>(params->eAuthType),
                               static_cast<int32_t>(params->uiAuthKeyLen), static_cast<int32_t>(params->uiAuthTagLen),
                               params->aucSrtpKey, rtp, encoder, static_cast<int32_t>(params->bAllowRepeatTx),
                               params->uiWindowSize) != 0) {
        return failed("channle(%p) pstVieEncryption->EnableSRTP failed!");
    }
    // A length of 0 means no MKI is wanted. If adding it fails, the session enabled just above is
    // taken down again, so none remains without the MKI that was asked for.
    if (params->uiMkiLength != 0 &&
        encryption->EnableSRTPMKI(view.channel, rtp, params->uiMkiLength, params->aucMkiValue, encoder) != 0) {
        (void)encryption->DisableSRTP(view.channel, rtp, encoder);
        return failed("channle(%p) Enable MKI failed!");
    }
    *(bRtp != 0 ? view.srtp : view.srtcp) = *params;
    *flag = 1;
    // The start comes last, when session, stored record and flag already agree.
    Restart(view);
    return 0;
}

namespace {

// Encoders refuse SRTP on RTCP-only and SRTCP on RTP-only channels (set
// and get); decoders refuse only setting SRTP on an RTCP-only channel.
uint32_t RefuseDataType(void *hHandle, bool encoder, bool rtp, bool setting)
{
    if (!encoder) {
        if (setting && rtp &&
            static_cast<VME_V_DEC_CHANNEL_HANDLE *>(hHandle)->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
            VME_V_API_ERROR("rtcp only");
            return VME_V_ERR_INVALID_PARAM;
        }
        return 0;
    }
    // An encoder limited to RTP accepts an SRTP call and refuses an SRTCP one, and the reverse
    // holds for RTCP only; other data types pass both tests. The code is VME_V_ERR_INVALID_HANDLE
    // here, but VME_V_ERR_INVALID_PARAM for a decoder.
    const uint32_t dataType = static_cast<VME_V_ENC_CHANNEL_HANDLE *>(hHandle)->enChannelDataType;
    if (rtp && dataType == VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("eChannelType is VME_V_DATATYPE_ONLY_RTCP!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    if (!rtp && dataType == VME_V_DATATYPE_ONLY_RTP) {
        VME_V_API_ERROR("eChannelType is VME_V_DATATYPE_ONLY_RTP!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    return 0;
}

// The four API functions of both channel kinds, told apart by encoder and
// rtp.
uint32_t SetDirection(void *hHandle, uint32_t bEnable, VME_V_SRTP_PARAMS *pstParams, bool encoder, bool rtp,
                      const char *function)
{
    // A null record is fine for a disable, which never reads it.
    if (bEnable != 0 && pstParams == nullptr) {
        VME_V_API_ERROR("pstParams is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // Reduces any non-zero value to 1, so a bEnable of 5 is traced and stored as 1.
    const uint32_t enable = bEnable != 0 ? 1 : 0;
    // Declared at function level so that the lock taken by the entry call lasts until return and
    // covers the whole change.
    std::unique_lock<std::mutex> lock;
    const uint32_t check = encoder ? VmeVEnterEncoder(lock, function, hHandle) : VmeVEnterDecoder(lock, function, hHandle);
    if (check != 0) {
        return check;
    }
    TraceIn(1, "%-37s%u", "bEnable", enable);
    // Comes before SetSrtpParams so that a refused call does not stop a running channel.
    const uint32_t refused = RefuseDataType(hHandle, encoder, rtp, true);
    if (refused != 0) {
        return refused;
    }
    if (!VmeVEnsureEncryption()) {
        return 0;
    }
    const uint32_t result = SetSrtpParams(hHandle, enable, rtp ? 1 : 0, encoder ? 1 : 0, pstParams);
    if (result != 0) {
        return result;
    }
    // For a disable this is where the flag becomes 0; for an enable SetSrtpParams has already set
    // it and the write repeats the value.
    const SrtpView view = ViewOf(hHandle, encoder ? 1 : 0);
    *(rtp ? view.srtpEnable : view.srtcpEnable) = enable;
    TraceFxnOut(function);
    return 0;
}

uint32_t GetDirection(void *hHandle, uint32_t *pbEnable, VME_V_SRTP_PARAMS *pstParams, bool encoder, bool rtp,
                      const char *function)
{
    if (pstParams == nullptr) {
        VME_V_API_ERROR("pstParams is NULL, failed!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pbEnable == nullptr) {
        VME_V_API_ERROR("pbEnable is NULL, failed!");
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t check = encoder ? VmeVEnterEncoder(lock, function, hHandle) : VmeVEnterDecoder(lock, function, hHandle);
    if (check != 0) {
        return check;
    }
    const SrtpView view = ViewOf(hHandle, encoder ? 1 : 0);
    const uint32_t refused = RefuseDataType(hHandle, encoder, rtp, false);
    if (refused != 0) {
        return refused;
    }
    // While the direction is off, pstParams is left as the caller passed it, even if an earlier
    // record is still stored. While it is on, the record shows the window actually used, so a set
    // with 64 reads back 128.
    if (*(rtp ? view.srtpEnable : view.srtcpEnable) != 0) {
        *pstParams = *(rtp ? view.srtp : view.srtcp);
        *pbEnable = 1;
    } else {
        *pbEnable = 0;
    }
    TraceOut(1, "%-37s%u", "", *pbEnable);
    TraceFxnOut(function);
    return 0;
}

}  // namespace

// The two booleans at the end choose encoder and RTP; the name is used for the entry check and the
// trace.
uint32_t VME_V_Encoder_SetSrtpParams(VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable, VME_V_SRTP_PARAMS *pstParams)
{
    return SetDirection(hEncHandle, bEnable, pstParams, true, true, "VME_V_Encoder_SetSrtpParams");
}

uint32_t VME_V_Encoder_GetSrtpParams(VME_V_ENC_HANDLE hEncHandle, uint32_t *pbEnable, VME_V_SRTP_PARAMS *pstParams)
{
    return GetDirection(hEncHandle, pbEnable, pstParams, true, true, "VME_V_Encoder_GetSrtpParams");
}

// Stricter than the SRTP setter: a record with VME_V_AUTH_NULL is refused even when it names a
// cipher.
uint32_t VME_V_Encoder_SetSrtcpParams(VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable, VME_V_SRTP_PARAMS *pstParams)
{
    return SetDirection(hEncHandle, bEnable, pstParams, true, false, "VME_V_Encoder_SetSrtcpParams");
}

uint32_t VME_V_Encoder_GetSrtcpParams(VME_V_ENC_HANDLE hEncHandle, uint32_t *pbEnable, VME_V_SRTP_PARAMS *pstParams)
{
    return GetDirection(hEncHandle, pbEnable, pstParams, true, false, "VME_V_Encoder_GetSrtcpParams");
}

uint32_t VME_V_Decoder_SetSrtpParams(VME_V_DEC_HANDLE hDecHandle, uint32_t bEnable, VME_V_SRTP_PARAMS *pstParams)
{
    return SetDirection(hDecHandle, bEnable, pstParams, false, true, "VME_V_Decoder_SetSrtpParams");
}

// Unlike the setter, this also answers for a decoder channel that carries only RTCP.
uint32_t VME_V_Decoder_GetSrtpParams(VME_V_DEC_HANDLE hDecHandle, uint32_t *pbEnable, VME_V_SRTP_PARAMS *pstParams)
{
    return GetDirection(hDecHandle, pbEnable, pstParams, false, true, "VME_V_Decoder_GetSrtpParams");
}

uint32_t VME_V_Decoder_SetSrtcpParams(VME_V_DEC_HANDLE hDecHandle, uint32_t bEnable, VME_V_SRTP_PARAMS *pstParams)
{
    return SetDirection(hDecHandle, bEnable, pstParams, false, false, "VME_V_Decoder_SetSrtcpParams");
}

// Reads the SRTCP flag and record, which are kept apart from the SRTP ones, so the two directions
// can hold different settings.
uint32_t VME_V_Decoder_GetSrtcpParams(VME_V_DEC_HANDLE hDecHandle, uint32_t *pbEnable, VME_V_SRTP_PARAMS *pstParams)
{
    return GetDirection(hDecHandle, pbEnable, pstParams, false, false, "VME_V_Decoder_GetSrtcpParams");
}
