// The audio object of a session and the audio side's process-wide state
// (see media_audio.h).
#include "media_layer/audio/media_audio.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "audio_engine/codec/opus_plugin.h"
#include "media_layer/audio_settings/media_audio_notify.h"
#include "media_layer/audio/media_audio_sei.h"
#include "media_layer/audio_settings/media_audio_settings.h"
#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/common/media_timer_stop_wait.h"
#include "support/kavo_thread.h"
#include "support/kavo_timer.h"
#include "support/securec.h"

namespace {

// Bit 0 is set when RTCAudioInit has finished and cleared by RTCUnloadAudio.
// StartMaxSpokesmanTimer refuses to work without it.
std::atomic<uint32_t> g_initFlags{0};
// Atomic, so the receiver can be replaced while other threads raise events. While it is null,
// events are dropped.
std::atomic<MediaAudioEventFunc> g_eventFunc{nullptr};
std::atomic<MediaSendPktCallback> g_sendPkt{nullptr};
std::atomic<int32_t> g_codecCount{2};
std::mutex g_timerLock;
// The last stop of the report timer (under g_timerLock).
std::shared_ptr<MediaTimerStop> g_spokesmanStop;
// Guarded by g_timerLock. A non-null handle means the report timer exists.
KAVO_RelTimer g_spokesmanTimer = nullptr;
// Read when the timer is started, so a new period has no effect on a timer already running.
std::atomic<uint32_t> g_spokesmanPeriod{AUDIO_SPOKESMAN_PERIOD_MS};
std::atomic<uint32_t> g_spokesmanLog{0};

// Raises an event with session id 0. The local state change of a session's own stream goes through
// here as well, so its receiver cannot tell the session from the id.
void RaiseAudioEvent(uint32_t eventId, void *param, uint32_t length)
{
    RTCAudioRaiseEvent(eventId, 0, param, length);
}

void VmeParamsInit(VME_INIT_PARAMS_STRU *params, const MediaAudioGlobalInitParam *init)
{
    // Cleared first, so a path or name that is not filled in below stays empty.
    std::memset(params, 0, sizeof(*params));
    params->iParaNum = 6;
    const size_t logLen = strnlen(init->acLogPath, sizeof(init->acLogPath));
    // A path that does not fit with its terminator is left out whole, since a shortened path would
    // name another place. The device name below is cut to fit instead.
    if (logLen >= 1 && logLen <= VME_PATH_LEN - 1) {
        (void)strncpy_s(params->szTracePath, sizeof(params->szTracePath), init->acLogPath, logLen);
        (void)strncpy_s(params->szLogPath, sizeof(params->szLogPath), init->acLogPath, logLen);
    }
    // The codec plug-in entry of the Opus module: it hands the engine the
    // module's operations table.
    params->pfnRegCodec = reinterpret_cast<void *>(&VME_Codec_Opus_GetOps);
    const size_t nameLen = strnlen(init->szDeviceName, sizeof(init->szDeviceName));
    if (nameLen > 0) {
        (void)strncpy_s(params->szDeviceName, sizeof(params->szDeviceName), init->szDeviceName,
                        nameLen < sizeof(params->szDeviceName) ? nameLen : sizeof(params->szDeviceName) - 1);
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "device name:%s", params->szDeviceName);
    }
}

// Reports a failed set-up step without stopping the set-up. A null text leaves out the extra log
// line.
void ReportStep(int32_t ret, const char *function, const char *text)
{
    if (ret != 0) {
        VMEApiCallError(ret, function);
        if (text != nullptr) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "%s", text);
        }
    }
}

// Needs an engine that is already initialised. The steps do not depend on each other's result: one
// that fails is reported and the next still runs.
void InitCoreAlgorithmCaps()
{
    const MediaVmeOps *vme = MediaVme();
    ReportStep(vme->VME_EnableUpstreamSVC(0, 0), "VME_EnableUpstreamSVC", nullptr);
    ReportStep(vme->VME_EnableVoiceDetect(0), "VME_EnableVoiceDetect", nullptr);
    // The first argument picks the direction, as the log texts tell: 0 for down, 1 for up.
    ReportStep(vme->VME_EnableHowlingCheck(0, 0), "VME_EnableHowlingCheck", "VME_EnableHowlingCheck close down error.");
    ReportStep(vme->VME_EnableHowlingCheck(1, 0), "VME_EnableHowlingCheck", "VME_EnableHowlingCheck close up error.");
    ReportStep(vme->VME_EnableVQM(0, 1), "VME_EnableVQM", "VME_EnableVQM close down error.");
    ReportStep(vme->VME_EnableVQM(1, 1), "VME_EnableVQM", "VME_EnableVQM close up error.");
    ReportStep(vme->VME_SetVqeVersion(1), "VME_SetVqeVersion", nullptr);
}

// 0, or 1 when the engine could not be set up.
uint32_t RTCAudioInit(const MediaAudioGlobalInitParam *init)
{
    if (init == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pstInitParams is null!");
        return 1;
    }
    // A second call returns success without looking at the new parameters; they take effect only
    // after RTCUnloadAudio has cleared the flags.
    if (g_initFlags.load() != 0) {
        return 0;
    }
    VME_INIT_PARAMS_STRU params;
    VmeParamsInit(&params, init);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "RTC Audio,built at %s,%s", __DATE__, __TIME__);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "---trace path(%s), log path(%s)", params.szTracePath, params.szLogPath);
    // The log status and key-log callback are set ahead of VME_Init, so they are already in place
    // while it runs.
    const MediaVmeOps *vme = MediaVme();
    (void)vme->VME_SetLogStatus(1);
    (void)vme->VME_RegKeyLogCallback(nullptr, &RTCAudioRegKeyLogCallback);
    int32_t ret = vme->VME_Init(&params);
    // The flag bit is still clear at this point, so a later call goes through the whole set-up
    // again.
    if (ret != 0) {
        VMEApiCallError(ret, "VME_Init");
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_Init failed!");
        return 1;
    }
    (void)vme->VME_SetCategoryByVME(0);
    (void)vme->VME_SetDealInterruptByVME(1);
    int32_t count = 0;
    ret = vme->VME_GetNofCodecs(&count);
    // The engine is already up here, so it is terminated before returning. RTCUnloadAudio would
    // not do it, because the flag bit has not been set.
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetNofCodecs");
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_GetNofCodecs error(%d)", ret);
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_Terminate(%d)", vme->VME_Terminate());
        return 1;
    }
    g_codecCount.store(count);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "codec count %d", count);
    (void)RTCAudioRegisterNotify();
    InitCoreAlgorithmCaps();
    // Set last, so whoever sees the bit finds the codec count, the notifications and the algorithm
    // settings in place.
    g_initFlags.fetch_or(1U);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "AudioInit(%x) success", g_initFlags.load());
    return 0;
}

// Zero leaves the engine's trace setting as it is; it does not switch tracing off.
void SetVmeTrace(int32_t on)
{
    if (on != 0) {
        const int32_t ret = MediaVme()->VME_SetSampleTracePoint(1, 1, 1);
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_SetSampleTracePoint ret %d", ret);
    }
}

// Level 0 switches logging off. Levels 0, 1, 4 and 7 use file mode 1 and the others mode 3. The
// size is multiplied by 1024, so level 2 with size 512 gives status 1, mode 3 and 524288.
void SetVmeLog(int32_t level, int32_t size)
{
    const int32_t status = MediaVme()->VME_SetLogStatus(level != 0 ? 1 : 0);
    const int32_t mode = (level == 0 || level == 1 || level == 4 || level == 7) ? 1 : 3;
    const int32_t file = VME_SetLogFile(mode, size * 1024);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "audio engine log status %d file %d", status, file);
}

// Fits the timer library's stop call to the untyped signature that MediaTimerStop::Ask takes.
int32_t StopRelTimer(void *timer, KAVO_TimerDoneFn done, void *doneArg)
{
    return KAVO_StopRelTimer(static_cast<KAVO_RelTimer>(timer), done, doneArg);
}

// Once this returns no report is running or will run: the report reads
// the engine and raises events.
void WaitMaxSpokesmanTimerStopped(void)
{
    // If the timer was stopped earlier this call changes nothing, and the wait below is then for
    // that earlier stop.
    StopMaxSpokesmanTimer();
    std::shared_ptr<MediaTimerStop> stop;
    {
        // The lock covers just the copy. Waiting under it would block starts and stops of the
        // timer, and the shared pointer keeps the stop object alive if a later stop replaces it.
        std::lock_guard<std::mutex> lock(g_timerLock);
        stop = g_spokesmanStop;
    }
    // Null when no stop was ever asked for. The wait is bounded: past the limit a warning is
    // logged and the caller goes on.
    if (stop != nullptr && !stop->Wait(AUDIO_SPOKESMAN_STOP_WAIT_MS)) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "timer stop not confirmed within %u ms", AUDIO_SPOKESMAN_STOP_WAIT_MS);
    }
}

}  // namespace

// ---- Process-wide ----

uint32_t RTCAudioGlobalInit(const MediaAudioGlobalInitParam *param)
{
    if (param == nullptr) {
        return 1;
    }
    // Applied ahead of the engine's initialisation, unlike the log settings, which follow it.
    SetVmeTrace(param->iAudioTraceMode);
    // Returns 0 at once if the engine is already up. The log settings, the SEI queue reset and the
    // callback registration below are then repeated all the same.
    const uint32_t ret = RTCAudioInit(param);
    if (ret != 0) {
        return ret;
    }
    SetVmeLog(param->iAudioLogLevel, param->iAudioLogSize);
    // A fresh SEI queue with every engine set-up.
    ClearAudioSeiMsg();
    const int32_t sei = MediaVme()->VME_RegSeiCallBack(&RTCAudioSeiBuildCallBack, &RTCAudioSeiRecvCallBack);
    // Audio is usable without the SEI callbacks, so a failed registration is reported but does not
    // fail the set-up.
    if (sei != 0) {
        VMEApiCallError(sei, "VME_RegSeiCallBack");
    }
    return 0;
}

uint32_t RTCUnloadAudio(void)
{
    // The engine goes below: no report may read it afterwards.
    WaitMaxSpokesmanTimerStopped();
    // Reads and clears the flags in one step, so of two unloads running at once just one
    // terminates the engine.
    const uint32_t flags = g_initFlags.exchange(0);
    if ((flags & 1U) != 0) {
        VMEApiCallError(MediaVme()->VME_Terminate(), "VME_Terminate");
    }
    return 0;
}

uint32_t RTCAudioInitFlags(void)
{
    return g_initFlags.load();
}

void RTCAudioSetEventCallback(MediaAudioEventFunc func)
{
    g_eventFunc.store(func);
}

void RTCAudioSetSendPktCallback(MediaSendPktCallback func)
{
    // RTCAudioUpdateStreamEx reads this on each update it carries out, so a new callback reaches a
    // stream with its next update.
    g_sendPkt.store(func);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "send packet callback=%p", reinterpret_cast<void *>(func));
}

void RTCAudioSetNotifyPeriod(uint32_t periodMs)
{
    // Stored unchecked. StartMaxSpokesmanTimer compares it with AUDIO_SPOKESMAN_PERIOD_MIN when it
    // creates the timer.
    g_spokesmanPeriod.store(periodMs);
}

uint32_t RTCAudioNotifyPeriod(void)
{
    return g_spokesmanPeriod.load();
}

void RTCAudioRaiseEvent(uint32_t eventId, uint32_t sessionId, void *param, uint32_t length)
{
    // Loaded once into a local, so a callback cleared between the test and the call cannot become
    // a null call. Callers in this code pass records on their own stack, so the receiver must copy
    // what it wants to keep.
    MediaAudioEventFunc func = g_eventFunc.load();
    if (func != nullptr) {
        (void)func(eventId, sessionId, param, length);
    }
}

bool RTCAudioEventFunctionSet(void)
{
    return g_eventFunc.load() != nullptr;
}

// Tells whether a timer handle exists. After a stop it can be false while a last pass is still
// finishing; WaitMaxSpokesmanTimerStopped is the call that waits for that.
bool RTCAudioSpokesmanTimerRunning(void)
{
    std::lock_guard<std::mutex> lock(g_timerLock);
    return g_spokesmanTimer != nullptr;
}

// Each stream that opens calls this. One timer serves the whole process, so later calls end at the
// "already created" test.
void StartMaxSpokesmanTimer(void)
{
    if ((g_initFlags.load() & 1U) == 0) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "audio is not inited.");
        return;
    }
    std::lock_guard<std::mutex> lock(g_timerLock);
    if (g_spokesmanTimer != nullptr) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "timer is already created");
        return;
    }
    const uint32_t period = g_spokesmanPeriod.load();
    // Too short a period creates no timer. The handle stays null, so a later call with a valid
    // period can still create one.
    if (period < AUDIO_SPOKESMAN_PERIOD_MIN) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "timer period(%u) is invalid", period);
        return;
    }
    g_spokesmanTimer = KAVO_CreateRelTimer(&RTCAudioReportMaxSpokesman, KAVO_TIMER_PERIODIC, __LINE__, __FILE__);
    if (g_spokesmanTimer == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "KAVO_CreateRelTimer failed!");
        return;
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "timer is created(%p), period(%u)", static_cast<void *>(g_spokesmanTimer), period);
    if (KAVO_StartRelTimer(g_spokesmanTimer, period, 0) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "KAVO_StartRelTimer failed!");
        return;
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "timer is started");
}

void StopMaxSpokesmanTimer(void)
{
    std::lock_guard<std::mutex> lock(g_timerLock);
    if (g_spokesmanTimer == nullptr) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "timer is already stopped");
        return;
    }
    // Confirmed later by WaitMaxSpokesmanTimerStopped: this runs under the
    // media manager's lock, and a timer pass may wait for that lock.
    g_spokesmanStop = std::make_shared<MediaTimerStop>();
    int32_t ret = g_spokesmanStop->Ask(&StopRelTimer, g_spokesmanTimer);
    // The handle is kept when the stop fails, so a later stop can try again; until then a start
    // treats the timer as existing.
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "KAVO_StopRelTimer failed(%d)", ret);
        return;
    }
    ret = KAVO_FreeRelTimer(g_spokesmanTimer);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "KAVO_FreeRelTimer failed(%d)", ret);
        return;
    }
    g_spokesmanTimer = nullptr;
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "timer is freed");
}

// Body of the periodic timer: asks the engine who is speaking and raises one volume event with the
// answer. It works on locals and atomics and does not take g_timerLock.
void RTCAudioReportMaxSpokesman(uint64_t)
{
    MediaVmeSpokesman speakers{};
    const int32_t ret = MediaVme()->VME_GetMaxSpokesman(&speakers);
    if (ret != 0) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "VME_GetMaxSpokesman failed(%d)", ret);
        return;
    }
    // Nobody speaking raises no event, so receivers must not wait for a report with zero users to
    // learn of silence.
    if (speakers.ucTtlUserCnt == 0) {
        return;
    }
    MediaUserVolumeInfo info{};
    info.ucDownTtlVol = speakers.ucDownTtlVol;
    // The count says how many entries the record carries.
    const uint32_t copied = speakers.ucTtlUserCnt < MEDIA_USER_VOLUME_ENTRIES ? speakers.ucTtlUserCnt
                                                                              : MEDIA_USER_VOLUME_ENTRIES;
    info.ucTtlUserCnt = static_cast<uint8_t>(copied);
    // Thins out the log. The counter's old value runs from 0 to 500 and is then reset, and entries
    // are printed when it is 0, so one report in 501 is logged. Reports without speakers are not
    // counted.
    const uint32_t log = g_spokesmanLog.fetch_add(1);
    if (log >= 500) {
        g_spokesmanLog.store(0);
    }
    for (uint32_t i = 0; i < copied; ++i) {
        info.stUserIdEnergy[i].ulUserNo = speakers.astUser[i].ulUserNo;
        info.stUserIdEnergy[i].ucEnergy = speakers.astUser[i].ucEnergy;
        if (log == 0) {
            MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_USERID_VOLUME_INFO_NOTIFY userNo(%lld) ucEnergy(%d)",
                       static_cast<long long>(speakers.astUser[i].ulUserNo), speakers.astUser[i].ucEnergy);
        }
    }
    // The record is sent at its full size whatever the count; the unused entries are zero.
    RaiseAudioEvent(RTC_MEDIA_NTF_A_USERID_VOLUME, &info, sizeof(info));
}

// Separates heartbeats from media. An RTP packet with the heartbeat marker is consumed here and
// does not reach the streams; the rest goes to the stream manager. Either pointer may be null, and
// without a heartbeat object no packet is filtered.
void AudioRoutePacket(RtpHeartbeat *heartbeat, CRTCAudioStreamMgr *streams, MediaPacketType type,
                      const uint8_t *packet, uint32_t length)
{
    if (type == MEDIA_PACKET_AUDIO_RTP && heartbeat != nullptr) {
        uint8_t markerPt = 0;
        (void)RtpHeartbeat::GetPacketMarkerPt(packet, length, &markerPt);
        if (markerPt == HEARTBEAT_MARKER_PT) {
            // A heartbeat clears the silence count itself, and on a
            // protected path only when it authenticates.
            (void)heartbeat->RecvHeartBeatPacket(packet, length, 0);
            return;
        }
        // Other RTP packets also prove that the peer is there, so they clear the silence count
        // too. RTCP does not.
        heartbeat->ResetNoResponseCount(0);
    }
    if (streams != nullptr) {
        // Types other than audio RTP and RTCP are passed on with the value 2.
        streams->RTCAudioRecvPacket(type == MEDIA_PACKET_AUDIO_RTP    ? MEDIA_VME_PACKET_RTP
                                    : type == MEDIA_PACKET_AUDIO_RTCP ? MEDIA_VME_PACKET_RTCP
                                                                      : 2U,
                                    packet, length);
    }
}

IMediaAudio *RTCAudioCreate(MediaSessionId sessionId)
{
    // Returns null when memory runs out. The new object starts with one reference, which its
    // holder gives back through Release.
    return new (std::nothrow) CRTCAudio(sessionId);
}

// Receiving end of AudioSendAsynMsg. The payload starts with the object's address, and the rest is
// the record. The address is still valid because the message holds a reference.
void RTCAudioProcessMsg(const MediaMsgHeader *header, const uint8_t *payload, void *)
{
    if (header == nullptr || payload == nullptr || header->ulPayloadLen < AUDIO_MSG_OBJECT_LEN) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "ProcessKAVOMsg input para error!");
        return;
    }
    CRTCAudio *audio = nullptr;
    // Copied bytewise because the payload need not be aligned for a pointer.
    std::memcpy(&audio, payload, sizeof(audio));
    if (audio == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pAudio is null!");
        return;
    }
    // Relies on the audio message ids being consecutive, with OPENSTREAM the lowest and
    // SEND_ESTIMATE the highest. A new id outside these two would be rejected here.
    if (header->ulMsgID < MEDIA_MSG_ASYN_AUDIO_OPENSTREAM ||
        header->ulMsgID > MEDIA_MSG_ASYN_AUDIO_SEND_ESTIMATE) {
        // The object's reference is dropped all the same: the message held
        // one.
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "Error App msgId(0x%x) ", header->ulMsgID);
        audio->Release();
        return;
    }
    // The record length excludes the address, so a message that carries just the object arrives
    // with length 0.
    audio->HandleMsg(header->ulMsgID, header->ulParam0, payload + AUDIO_MSG_OBJECT_LEN,
                     header->ulPayloadLen - AUDIO_MSG_OBJECT_LEN);
    // Gives back the message's reference. This may delete the object, so it must not be used after
    // this line.
    audio->Release();
}

// ---- The session's audio object ----

CRTCAudio::CRTCAudio(uint32_t sessionId) : m_uiSessionId(sessionId)
{
    // Each part may fail to be allocated and the object still exists, which is why the methods
    // test these pointers before using them.
    m_pAudioStreamMgr = new (std::nothrow) CRTCAudioStreamMgr();
    if (m_pAudioStreamMgr == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "m_pAudioStreamMgr is NULL");
    }
    m_pAudioStatistcs = new (std::nothrow) CRTCAudioStatistcs(this);
    if (m_pAudioStatistcs == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "m_pAudioStatistcs is NULL");
    }
    m_pHeartBeat = new (std::nothrow) RtpHeartbeat();
    if (m_pHeartBeat == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "new m_heartBeat failed");
    }
    // This first reference belongs to the creator; each posted message adds one of its own.
    m_refs.Set(1);
}

CRTCAudio::~CRTCAudio()
{
    // The statistics timer goes first: its tick posts an inspection for
    // this object, and a tick must not reach a stream manager that is going
    // away. A tick already running when the timer stops finds the count at
    // 0 and posts nothing.
    if (m_pAudioStatistcs != nullptr) {
        m_pAudioStatistcs->Stop();
    }
    // Joins the thread that works with m_pHeartBeat, so it has to come before that object is
    // deleted.
    KillEmptyPktSendThread();
    // Deleted ahead of the stream manager, whose streams and coder the statistics methods of this
    // class read.
    delete m_pAudioStatistcs;
    if (m_pAudioStreamMgr != nullptr) {
        m_pAudioStreamMgr->RTCAudioCloseStream();
        delete m_pAudioStreamMgr;
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "destroy audio stream manager done");
    }
    delete m_pHeartBeat;
    (void)memset_s(&m_stSrtpParam, sizeof(m_stSrtpParam), 0, sizeof(m_stSrtpParam));
}

void CRTCAudio::Release()
{
    // Whoever drops the last reference deletes the object, which can be the thread handling
    // messages instead of the owner's.
    if (m_refs.Decrease() == 0) {
        delete this;
    }
}

// Posts a message to the audio thread with this object's address in front of the record. Returns 0
// once it is queued, which says nothing about the outcome of the work, and -1 when nothing was
// posted.
int32_t CRTCAudio::AudioSendAsynMsg(uint32_t msgId, uint32_t value, uint32_t value2, const void *record,
                                    uint32_t length)
{
    MediaLockGuard guard(&m_mutex);
    // m_bAlive follows the posting of open and close, not their handling. Once a close is queued,
    // inspections are refused although the close has not run yet; other messages still pass.
    if (msgId == MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM) {
        m_bAlive = 0;
    } else if (msgId == MEDIA_MSG_ASYN_AUDIO_OPENSTREAM) {
        m_bAlive = 1;
    } else if (msgId == MEDIA_MSG_ASYN_AUDIO_INSPECT && m_bAlive == 0) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "Can't send any asyn msg for CRTCAudio obj has been deleted, ulMsgId=%u", msgId);
        return -1;
    }
    // The limit itself is already too long: a record must be shorter than AUDIO_MSG_RECORD_MAX.
    if (length >= AUDIO_MSG_RECORD_MAX) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "TAINTED_SCALAR fail!");
        return -1;
    }
    // Zero-filled, so a length given without a record sends zero bytes.
    std::vector<uint8_t> body(AUDIO_MSG_OBJECT_LEN + length, 0);
    CRTCAudio *self = this;
    std::memcpy(body.data(), &self, sizeof(self));
    if (length != 0 && record != nullptr) {
        std::memcpy(body.data() + AUDIO_MSG_OBJECT_LEN, record, length);
    }
    // The message holds a reference; an object whose last reference is gone
    // (its destructor runs) takes none, or the message would bring it back
    // and delete it a second time.
    if (!m_refs.TryIncrease()) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "audio object going away, msg %u not posted", msgId);
        return -1;
    }
    const uint32_t ret = CMediaMsg::MediaMsgAsynSend(msgId, value, value2, 0, 0, body.data(),
                                                     static_cast<uint32_t>(body.size()), MEDIA_MSG_APP_AUDIO,
                                                     MEDIA_MSG_MID_AUDIO, MEDIA_MSG_APP_AUDIO, MEDIA_MSG_MID_AUDIO,
                                                     MEDIA_MSG_SEND_MODE);
    // No message will arrive to drop the reference taken above, so it is given back here.
    if (ret != 0) {
        (void)m_refs.Decrease();
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "post audio message %u failed(%u)", msgId, ret);
        return -1;
    }
    return 0;
}

// Carries out a message on the audio thread; SetSendEstimate and UpdateBeforeEncodeCallBack also
// call it directly when already there. Fixed records are copied to a local for alignment, and one
// that is too short is dropped silently.
void CRTCAudio::HandleMsg(uint32_t msgId, uint32_t value, const uint8_t *record, uint32_t length)
{
    switch (msgId) {
        case MEDIA_MSG_ASYN_AUDIO_OPENSTREAM:
            // A longer record is accepted and its tail ignored. The local copy holds the SRTP
            // parameters, so it is wiped after use.
            if (length >= sizeof(MediaChanParam)) {
                MediaChanParam chan;
                std::memcpy(&chan, record, sizeof(chan));
                (void)RTCAudioOpenStream(value, &chan);
                (void)memset_s(&chan, sizeof(chan), 0, sizeof(chan));
            }
            break;
        // The record's type depends on the direction in value, so the bytes and their length are
        // passed on unread.
        case MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM:
            (void)RTCAudioUpdateStreamEx(value, record, length);
            break;
        case MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM:
            (void)RTCAudioCloseStream();
            break;
        case MEDIA_MSG_ASYN_AUDIO_CAPS:
            if (length >= sizeof(MediaAudioCaps)) {
                MediaAudioCaps caps;
                std::memcpy(&caps, record, sizeof(caps));
                (void)SetAudioCaps(&caps);
            }
            break;
        // The message comes through one session's object, but the settings go to the process-wide
        // audio object.
        case MEDIA_MSG_ASYN_AUDIO_GLOBAL_CAPS:
            if (length >= sizeof(MediaAudioCaps)) {
                MediaAudioCaps caps;
                std::memcpy(&caps, record, sizeof(caps));
                (void)MediaAudio()->SetGlobalAudioCaps(&caps, 1);
            }
            break;
        case MEDIA_MSG_ASYN_AUDIO_FILE_PLAY:
            if (length >= sizeof(MediaAudioFilePlayParam)) {
                MediaAudioFilePlayParam play;
                std::memcpy(&play, record, sizeof(play));
                (void)MediaAudio()->FilePlayGlobal(&play);
            }
            break;
        case MEDIA_MSG_ASYN_AUDIO_INSPECT:
            if (m_pAudioStatistcs != nullptr) {
                m_pAudioStatistcs->AudioInspectProcess();
            }
            break;
        // The callback is looked up now, not when the message was posted, so of several quick
        // changes the latest one is used.
        case MEDIA_MSG_ASYN_AUDIO_UPDATE_BEFORE_ENCODE_CALLBACK:
            if (m_pAudioStreamMgr != nullptr) {
                m_pAudioStreamMgr->RTCAudioUpdateBeforeEncodeCallBack(
                    RTCAudioGetFrameCallback(AUDIO_FRAME_CB_BEFORE_ENCODE));
            }
            break;
        case MEDIA_MSG_ASYN_AUDIO_SEND_ESTIMATE:
            if (m_pAudioStreamMgr != nullptr) {
                m_pAudioStreamMgr->RTCAudioSetSendEstimate(value);
            }
            break;
        default:
            break;
    }
}

// Off the audio thread the parameters are copied into a message, and 0 then means queued, not
// opened. On the audio thread the stream is opened before this returns.
uint32_t CRTCAudio::OpenStream(MediaSessionId sessionId, const MediaChanParam *chanParam)
{
    if (chanParam == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "err>Open stream error, pstChanParam is null");
        return MEDIA_ERR_INVALID;
    }
    if (CMediaMsg::IsMainAudioThread() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "Send Msg MEDIA_MSG_ASYN_AUDIO_OPENSTREAM");
        return AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_OPENSTREAM, sessionId, 0, chanParam, sizeof(*chanParam)) == 0
                   ? 0
                   : MEDIA_ERR_INVALID;
    }
    return RTCAudioOpenStream(sessionId, chanParam);
}

// Runs on the audio thread with a non-null param, which both callers check. The result is 0
// whatever the parts below return.
uint32_t CRTCAudio::RTCAudioOpenStream(uint32_t sessionId, const MediaChanParam *param)
{
    // Kept because RTCAudioUpdateStreamEx hands them to the stream manager with each later update.
    m_bEncrypted = param->bEncrypted;
    m_stSrtpParam = param->stSrtpParam;
    m_uiHeartbeatSsrc = param->chan.stAudioChanParam.stSvcSendSsrcRange.uiSendSsrcStart;
    m_uiHeartbeatSsrcEnd = param->chan.stAudioChanParam.stSvcSendSsrcRange.uiSendSsrcEnd;
    m_bStreamClosed.store(0);
    if (m_pHeartBeat != nullptr) {
        m_pHeartBeat->SetSendHeartBeatPktCallback(sessionId, param->pfnSendPktCb);
        (void)m_pHeartBeat->SetHeartBeatInfo(HEARTBEAT_MEDIA_AUDIO, &param->stHeartBeatInfo, param,
                                             m_uiHeartbeatSsrc);
    }
    if (m_pAudioStreamMgr != nullptr) {
        (void)m_pAudioStreamMgr->RTCAudioOpenStream(param);
    }
    // Comes after the heartbeat set-up above, because the thread reads the send interval just
    // once, when it starts.
    CreateEmptyPktSendThread();
    if (m_pAudioStatistcs != nullptr) {
        m_pAudioStatistcs->Start();
    }
    StartMaxSpokesmanTimer();
    return 0;
}

// The direction decides which record param points to, and with it how many bytes are read:
// MediaAudioStreamParam for up, MediaAudioDownStreamParam for down. Other directions are ignored
// with 0.
uint32_t CRTCAudio::UpdateStream(uint32_t dir, void *param)
{
    if (dir == MEDIA_STREAM_DIR_UP) {
        return RTCAudioUpdateStreamEx(dir, param, sizeof(MediaAudioStreamParam));
    }
    if (dir == MEDIA_STREAM_DIR_DOWN) {
        return RTCAudioUpdateStreamEx(dir, param, sizeof(MediaAudioDownStreamParam));
    }
    return 0;
}

// Updates one direction of the stream, or posts the update when called off the audio thread. It
// returns 0 in each case; for the up direction the outcome can be told by the local state event.
uint32_t CRTCAudio::RTCAudioUpdateStreamEx(uint32_t dir, const void *param, uint32_t length)
{
    if (param == nullptr) {
        return 0;
    }
    if (CMediaMsg::IsMainAudioThread() == 0) {
        (void)AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM, dir, 0, param, length);
        return 0;
    }
    if (m_pAudioStreamMgr == nullptr) {
        return 0;
    }
    // The manager registers its data hooks from the callbacks set now.
    m_pAudioStreamMgr->RTCAudioSetAllStreamCallBack(RTCAudioGetFrameCallback(AUDIO_FRAME_CB_ALL_STREAM));
    m_pAudioStreamMgr->RTCAudioSetDataCallBack(RTCAudioGetFrameCallback(AUDIO_FRAME_CB_BEFORE_ENCODE),
                                               RTCAudioGetFrameCallback(AUDIO_FRAME_CB_AFTER_ENCODE),
                                               RTCAudioGetFrameCallback(AUDIO_FRAME_CB_BEFORE_DECODE));
    // The manager may write the stream's SSRC into its own copy.
    std::vector<uint8_t> record(static_cast<const uint8_t *>(param), static_cast<const uint8_t *>(param) + length);
    // A working copy of the key parameters for this one call; it is wiped as soon as the manager
    // returns.
    MediaSrtpParam srtp = m_stSrtpParam;
    const int32_t ret = m_pAudioStreamMgr->RTCAudioUpdateStream(m_uiSessionId, dir, record.data(), m_bEncrypted,
                                                                &srtp, g_sendPkt.load());
    (void)memset_s(&srtp, sizeof(srtp), 0, sizeof(srtp));
    // Only the up direction reports a local state, and only if the record asks for it. The fields
    // are read from the manager's copy, after the manager has run.
    if (dir == MEDIA_STREAM_DIR_UP && length >= sizeof(MediaAudioStreamParam)) {
        MediaAudioStreamParam up;
        std::memcpy(&up, record.data(), sizeof(up));
        if (up.bNeedCallBack == 1) {
            MediaAudioLocalStateInfo state{};
            if (ret == static_cast<int32_t>(VME_ERR_DEVICE)) {
                // The microphone cannot start: reported as the device error
                // the engine records for a capture start that failed.
                state.state = AUDIO_LOCAL_STATE_FAILED;
                state.error = RTCAudioDeviceError(static_cast<int32_t>(VME_DEVICE_ERR_UNKNOWN));
                state.uiDeviceType = VME_DEVICE_CAPTURE;
            } else if (up.uiStreamNum != 0) {
                state.state = ret == 0 ? 1 : 3;
                state.error = ret == 0 ? 0 : 2;
            } else {
                state.state = ret == 0 ? 0 : 3;
                state.error = ret == 0 ? 0 : 4;
            }
            RaiseAudioEvent(RTC_MEDIA_NTF_A_LOCAL_STATE_CHANGE, &state, sizeof(state));
        }
    }
    return 0;
}

uint32_t CRTCAudio::CloseStream()
{
    if (CMediaMsg::IsMainAudioThread() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "Send Msg MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM begin");
        // Cleared before posting, so a flag left at 1 by an earlier close cannot make
        // IsStreamClosed answer yes while this close is still queued.
        m_bStreamClosed.store(0);
        (void)AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM, 0, 0, nullptr, 0);
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "Send Msg MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM end");
        return 0;
    }
    return RTCAudioCloseStream();
}

// Stops the users before the things they use: the statistics timer, then the heartbeat thread, and
// after these the heartbeat and the streams are reset and closed.
uint32_t CRTCAudio::RTCAudioCloseStream()
{
    if (m_pAudioStatistcs != nullptr) {
        m_pAudioStatistcs->Stop();
    }
    KillEmptyPktSendThread();
    if (m_pHeartBeat != nullptr) {
        m_pHeartBeat->ReSet();
    }
    if (m_pAudioStreamMgr != nullptr) {
        m_pAudioStreamMgr->RTCAudioCloseStream();
    }
    (void)AudioEnableEncoding(1);
    // Set after the teardown above, so a thread polling IsStreamClosed does not see 1 while
    // streams are still being closed.
    m_bStreamClosed.store(1);
    RTCAudioClearFirstDecoded();
    return 0;
}

uint32_t CRTCAudio::SetSendEstimate(uint32_t kbps)
{
    if (CMediaMsg::IsMainAudioThread() == 0) {
        return AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_SEND_ESTIMATE, kbps, 0, nullptr, 0) == 0 ? 0 : 1;
    }
    // Goes through the message handler, so the direct and the queued way share the same null
    // check.
    HandleMsg(MEDIA_MSG_ASYN_AUDIO_SEND_ESTIMATE, kbps, nullptr, 0);
    return 0;
}

uint32_t CRTCAudio::UpdateBeforeEncodeCallBack()
{
    if (CMediaMsg::IsMainAudioThread() == 0) {
        (void)AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_UPDATE_BEFORE_ENCODE_CALLBACK, 0, 0, nullptr, 0);
        return 0;
    }
    HandleMsg(MEDIA_MSG_ASYN_AUDIO_UPDATE_BEFORE_ENCODE_CALLBACK, 0, nullptr, 0);
    return 0;
}

// The flag alone is not enough: an inspection may still be running when the close has finished,
// and the stream counts as open until it ends.
uint32_t CRTCAudio::IsStreamClosed()
{
    const bool inspecting = m_pAudioStatistcs != nullptr && m_pAudioStatistcs->Busy() != 0;
    return m_bStreamClosed.load() == 1 && !inspecting ? 1 : 0;
}

uint32_t CRTCAudio::SetGlobalCaps(const MediaAudioCaps *caps)
{
    if (caps == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "RTCAudioSetGlobalCaps caps null");
        return MEDIA_ERR_INVALID;
    }
    // A mask of exactly MEDIA_AUDIO_CAPS_VQE_MASK is applied at once on the calling thread. That
    // bit pattern combined with others is posted like the rest.
    if (caps->uiParamMask == MEDIA_AUDIO_CAPS_VQE_MASK || CMediaMsg::IsMainAudioThread() != 0) {
        return MediaAudio()->SetGlobalAudioCaps(caps, 1);
    }
    return AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_GLOBAL_CAPS, 0, 0, caps, sizeof(*caps)) == 0 ? 0 : MEDIA_ERR_INVALID;
}

// Also the handler of its own message: off the audio thread it posts, and on arrival it is called
// again and takes the direct way. A posted call returns 0 before the settings are applied.
uint32_t CRTCAudio::SetAudioCaps(const MediaAudioCaps *caps)
{
    if (caps == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    if (CMediaMsg::IsMainAudioThread() == 0) {
        return AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_CAPS, 0, 0, caps, sizeof(*caps)) == 0 ? 0 : MEDIA_ERR_INVALID;
    }
    // Without a stream manager there are no streams to set, which counts as success.
    if (m_pAudioStreamMgr == nullptr) {
        return 0;
    }
    const int32_t ret = m_pAudioStreamMgr->RTCAudioSetAudioCaps(caps);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "RTCAudioSetAudioCaps failed");
    }
    return static_cast<uint32_t>(ret);
}

uint32_t CRTCAudio::FilePlay(MediaAudioFilePlayParam *param)
{
    if (param == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    if (CMediaMsg::IsMainAudioThread() == 0) {
        // A start reserves its playback index at once: the caller reads it
        // from its record.
        if (param->operType == MEDIA_FILE_PLAY_START) {
            (void)RTCAudioCreatePlayIndex(param);
        }
        // The index has been written to param before the record is copied, so the queued start
        // carries the same index the caller reads.
        return AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_FILE_PLAY, 0, 0, param, sizeof(*param)) == 0 ? 0
                                                                                                   : MEDIA_ERR_INVALID;
    }
    return MediaAudio()->FilePlayGlobal(param);
}

// Accepts statType 0 alone and reads the manager on the calling thread, without a message.
uint32_t CRTCAudio::GetStat(uint32_t statType, MediaAudioStreamStatList *stats)
{
    if (statType != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "stat type %u invalid", statType);
        return MEDIA_ERR_INVALID;
    }
    if (m_pAudioStreamMgr == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    return m_pAudioStreamMgr->GetRecvStreamRxTxStat(stats) == 0 ? 0 : MEDIA_ERR_INVALID;
}

// Without a stream manager the list is left as the caller passed it.
void CRTCAudio::StatsStreamsInfo(AudioStreamList *list)
{
    if (m_pAudioStreamMgr != nullptr) {
        m_pAudioStreamMgr->RTCAudioGetStreamsInfo(list);
    }
}

// The coder belongs to the stream manager, so the pointer must not be freed and is gone once the
// manager is deleted.
const CRTCAudioCoder *CRTCAudio::StatsCoder()
{
    return m_pAudioStreamMgr != nullptr ? m_pAudioStreamMgr->Coder() : nullptr;
}

uint8_t CRTCAudio::StatsSpeakerVolume()
{
    return AUDIO_SPEAKER_VOLUME;
}

// Queues the inspection instead of running it on the caller's thread. It returns -1 once a close
// has been posted, because AudioSendAsynMsg then refuses inspections.
int32_t CRTCAudio::StatsPostInspect()
{
    return AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_INSPECT, 0, 0, nullptr, 0);
}

uint32_t CRTCAudio::CaptureInput(MediaRawFrame *frame)
{
    // With no manager the frame is dropped and the caller still gets 0.
    if (m_pAudioStreamMgr == nullptr) {
        return 0;
    }
    return m_pAudioStreamMgr->RTCAudioCaptureInput(frame) == 0 ? 0 : MEDIA_ERR_INVALID;
}

uint32_t CRTCAudio::RecvPacket(MediaPacketType type, const uint8_t *packet, uint32_t length)
{
    // Runs on the caller's thread. The result is 0 even for a packet that no one takes.
    AudioRoutePacket(m_pHeartBeat, m_pAudioStreamMgr, type, packet, length);
    return 0;
}

void CRTCAudio::CreateEmptyPktSendThread()
{
    // Opening again without a close keeps the running thread; a second one would overwrite the
    // handle needed for the join.
    if (m_bHasEmptyThread) {
        return;
    }
    // Set before the thread is created, since the thread tests it in its loop and would leave at
    // once if it still read 0.
    m_bEmptyThreadAlive.store(1);
    const int32_t ret = KAVO_PthreadCreate(&m_hEmptyPktSendThread, nullptr, &EmptyPktSendThread, this);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "create emptyPkThread failed, ret=%d", ret);
        m_bEmptyThreadAlive.store(0);
        return;
    }
    // Means there is a thread to join. It is kept apart from m_bEmptyThreadAlive, which just tells
    // the loop whether to go on.
    m_bHasEmptyThread = true;
}

void CRTCAudio::KillEmptyPktSendThread()
{
    if (!m_bHasEmptyThread) {
        return;
    }
    // The loop sees this after its current sleep, so the join waits for about one
    // HEARTBEAT_TICK_MS. It must not be called from the heartbeat thread itself, which would wait
    // for its own end.
    m_bEmptyThreadAlive.store(0);
    const int32_t ret = KAVO_PthreadJoin(m_hEmptyPktSendThread, nullptr);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "m_hEmptyPktSendThread closed! ret(%d)", ret);
    m_bHasEmptyThread = false;
}

// Sends the heartbeats until it is told to stop. It holds no reference to the object; the
// destructor joins the thread before it deletes the parts used here.
void *CRTCAudio::EmptyPktSendThread(void *arg)
{
    if (KAVO_PthreadSetName("RTCA-EmptyPkt") != 0) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "name heartbeat thread failed");
    }
    auto *self = static_cast<CRTCAudio *>(arg);
    if (self == nullptr || self->m_pHeartBeat == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pAudio or m_pHeartBeat is NULL.");
        return nullptr;
    }
    self->m_bEmptyThreadRunning.store(true);
    // The interval in whole ticks, with the remainder dropped: 5000 ms with a tick of 100 ms would
    // be 50. It is read once, so a changed interval needs a new thread.
    const uint32_t ticks = self->m_pHeartBeat->GetSendIntervalMs() / HEARTBEAT_TICK_MS;
    // The count lives here and is passed by address, so RtpHeartbeatTick can carry it from one
    // pass to the next.
    uint32_t tick = 0;
    // Sleeps one tick at a time instead of the whole interval, which keeps a close from waiting
    // long.
    while (self->m_bEmptyThreadAlive.load() != 0) {
        RtpHeartbeatTick(self->m_pHeartBeat, ticks, &tick);
        (void)KAVO_SleepMs(HEARTBEAT_TICK_MS);
    }
    self->m_bEmptyThreadRunning.store(false);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "audio send empty packet thread exit");
    return nullptr;
}
