// The wrappers through which media control calls the media layer.
#include "media_ctrl/trace/media_trace_callers.h"

#include "media_ctrl/trace/media_trace.h"
#include "media_ctrl/trace/media_trace_encoders.h"
#include "media_ctrl/trace/media_trace_ops.h"
#include "media_transport/rtc_media_send_error.h"
#include "support/kavo_time.h"

using rtc_api::Addr;
using rtc_api::FuncAddr;
using rtc_api::Num;
using rtc_api::Struct;

namespace {

// The table is asked for at each use and not kept here. It is dereferenced at once, so it must be
// available before any wrapper runs.
const MediaCtrlMediaOps &Ops()
{
    return *MediaCtrlGetMediaOps();
}

// A traced call: start time, the parameter object, the call, end time, the
// trace with the result as a number.
template <typename BuildParams, typename Call>
uint32_t Traced(const char *wrapper, BuildParams &&buildParams, Call &&call)
{
    // Taken before the parameters are encoded, so the traced duration includes building that JSON
    // as well as the call itself.
    const uint64_t start = KAVO_GetTimeMs();
    // Must come before the call: the trace then shows the arguments as they were handed in, even
    // where the media layer may change the structure or release the memory behind a pointer.
    RtcJson *params = buildParams();
    const uint32_t result = call();
    const uint64_t end = KAVO_GetTimeMs();
    // Takes over params, so nothing is freed here. The result goes to the caller unchanged,
    // whether or not a trace callback is registered.
    MediaCtrlTraceCall(wrapper, start, end, params, result);
    return result;
}

// The media sockets' send-failure statistics ask for their TMMBR steps
// through this caller; installed when the library is loaded, before any
// media is sent.
__attribute__((constructor)) void HandTheTmmbrStepToTheMediaSockets()
{
    // Only the address is handed over. The table behind Ops() is first needed when the hook is
    // called, not while the library loads.
    RtcMediaSetTmmbrAdjustHook(&MEDIA_AdjustTmmbr_Caller);
}

}  // namespace

extern "C" {

uint32_t MEDIA_Init_Caller(const MediaInitParam *param)
{
    // __func__ is passed from the wrapper's own body because inside a lambda it would name the
    // lambda's call operator. The traced label therefore follows the wrapper's name, and renaming
    // a wrapper changes its traces. The lambdas capture by reference, which holds because Traced
    // runs both before it returns.
    return Traced(
        __func__, [&] { return Struct("pstMediaInit", MediaInitParamToJson(param)); },
        [&] { return Ops().MEDIA_Init(param); });
}

uint32_t MEDIA_Uninit_Caller(void)
{
    // With no arguments there is no tree to build. The null pointer ends up as a null parameter
    // text in MediaCtrlTraceCallEnd.
    return Traced(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return Ops().MEDIA_Uninit(); });
}

uint32_t MEDIA_SetMediaLog_Caller(const MediaFullLogParam *param)
{
    return Traced(
        __func__, [&] { return Struct("pstFullLog", MediaFullLogParamToJson(param)); },
        [&] { return Ops().MEDIA_SetMediaLog(param); });
}

// Written out instead of using Traced because the trace must also carry the new session id, which
// exists only after the call. If the call returns 0 and writes 7, the result object holds ret 0
// and puiSessionIdRet 7.
uint32_t MEDIA_CreateSession_Caller(MediaSessionId *sessionId)
{
    const uint64_t start = KAVO_GetTimeMs();
    // Only the address of the output variable is traced here, as its content has no meaning before
    // the call.
    RtcJson *params = Struct("puiSessionId", Addr(sessionId));
    const uint32_t result = Ops().MEDIA_CreateSession(sessionId);
    // The id is read back whatever the result, so after a failed call it shows whatever the
    // variable then holds. A null pointer is traced as 0.
    RtcJson *resultObject =
        Struct("ret", Num(result), "puiSessionIdRet", Num(sessionId != nullptr ? *sessionId : 0U));
    const uint64_t end = KAVO_GetTimeMs();
    // The result is already a tree, so this goes straight to MediaCtrlTraceCallEnd, which frees
    // both trees.
    MediaCtrlTraceCallEnd(__func__, start, end, params, resultObject);
    return result;
}

uint32_t MEDIA_DeleteSession_Caller(MediaSessionId sessionId)
{
    return Traced(
        __func__, [&] { return Struct("uiSessionId", Num(sessionId)); },
        [&] { return Ops().MEDIA_DeleteSession(sessionId); });
}

uint32_t MEDIA_OpenStream_Caller(MediaSessionId sessionId, const MediaChanParam *chanParam)
{
    return Traced(
        __func__,
        [&] { return Struct("uiSessionId", Num(sessionId), "pstChanParam", MediaChanParamToJson(chanParam)); },
        [&] { return Ops().MEDIA_OpenStream(sessionId, chanParam); });
}

uint32_t MEDIA_CloseStream_Caller(MediaSessionId sessionId, MediaStreamType mediaType)
{
    return Traced(
        __func__, [&] { return Struct("uiSessionId", Num(sessionId), "enMediaType", Num(mediaType)); },
        [&] { return Ops().MEDIA_CloseStream(sessionId, mediaType); });
}

// The update is encoded before the hook and the media layer see it. Both get the same non-const
// structure, so a change made by the hook would reach the media layer but not the trace.
uint32_t MEDIA_UpdateStream_Caller(MediaSessionId sessionId, MediaStreamUpdateParam *update)
{
    return Traced(
        __func__,
        [&] { return Struct("uiSessionId", Num(sessionId), "pstMediaStream", MediaStreamUpdateParamToJson(update)); },
        [&] {
            // Runs inside the timed call, so its time counts towards the traced duration. Nothing
            // it may return is looked at, and the media layer is called in any case.
            Ops().MediaCtrlUpdateStreamHook(sessionId, update);
            return Ops().MEDIA_UpdateStream(sessionId, update);
        });
}

// The table entry is spelled "Updata", but the trace label comes from this wrapper's name and
// reads "Update". Search the traces for the latter.
uint32_t MEDIA_UpdateAudioBeforeEncodeCallBack_Caller(MediaSessionId sessionId)
{
    return Traced(
        __func__, [&] { return Struct("uiSessionId", Num(sessionId)); },
        [&] { return Ops().MEDIA_UpdataAudioBeforeEncodeCallBack(sessionId); });
}

// The callback goes through FuncAddr and not Addr because C++ does not convert a function pointer
// to an object pointer implicitly. Both values are traced as addresses only.
uint32_t MEDIA_SetCallback_Caller(MediaEventCallback func, void *userContext)
{
    return Traced(
        __func__, [&] { return Struct("pFunc", FuncAddr(func), "pUserContext", Addr(userContext)); },
        [&] { return Ops().MEDIA_SetCallback(func, userContext); });
}

uint32_t MEDIA_SetAudioCaps_Caller(const MediaAudioCaps *caps)
{
    return Traced(
        __func__, [&] { return Struct("pstAudioCaps", MediaAudioCapsToJson(caps)); },
        [&] { return Ops().MEDIA_SetAudioCaps(caps); });
}

uint32_t MEDIA_AudioEnableEncoding_Caller(MediaSessionId sessionId, uint32_t enable)
{
    return Traced(
        __func__, [&] { return Struct("uiSessionId", Num(sessionId), "bEnable", Num(enable)); },
        [&] { return Ops().MEDIA_AudioEnableEncoding(sessionId, enable); });
}

// param is not const, so the media layer may write to it. The trace holds the values from before
// the call.
uint32_t MEDIA_AudioFilePlay_Caller(MediaAudioFilePlayParam *param)
{
    return Traced(
        __func__, [&] { return Struct("pstAudioFilePlay", MediaAudioFilePlayParamToJson(param)); },
        [&] { return Ops().MEDIA_AudioFilePlay(param); });
}

uint32_t MEDIA_AudioMicCheck_Caller(const MediaAudioMicCheckParam *param)
{
    return Traced(
        __func__, [&] { return Struct("pstAudioMicCheck", MediaAudioMicCheckParamToJson(param)); },
        [&] { return Ops().MEDIA_AudioMicCheck(param); });
}

uint32_t MEDIA_SetVideoCaps_Caller(const MediaVideoCaps *caps)
{
    return Traced(
        __func__, [&] { return Struct("pstVideoCaps", MediaVideoCapsToJson(caps)); },
        [&] { return Ops().MEDIA_SetVideoCaps(caps); });
}

// The block is traced by its address, taken before the call, and the wrapper does not use the
// pointer again once the media layer has returned.
uint32_t MEDIA_ReleaseMem_Caller(void *mem, uint32_t freeType)
{
    return Traced(
        __func__, [&] { return Struct("pFreeMem", Addr(mem), "eFreeType", Num(freeType)); },
        [&] { return Ops().MEDIA_ReleaseMem(mem, freeType); });
}

// The two pointers are opaque here, so the trace can show only whether they were set and whether
// they are the same as in another call.
uint32_t MEDIA_SetAndroidObjects_Caller(void *javaVM, void *context, uint32_t mediaType)
{
    return Traced(
        __func__,
        [&] { return Struct("javaVM", Addr(javaVM), "context", Addr(context), "enMediaType", Num(mediaType)); },
        [&] { return Ops().MEDIA_SetAndroidObjects(javaVM, context, mediaType); });
}

uint32_t MEDIA_OpenCapture_Caller(MediaSessionId sessionId, const MediaCameraParam *cameraParam)
{
    return Traced(
        __func__,
        [&] { return Struct("uiSessionId", Num(sessionId), "pstCameraParam", MediaCameraParamToJson(cameraParam)); },
        [&] { return Ops().MEDIA_OpenCapture(sessionId, cameraParam); });
}

// Uses the same parameter keys as MEDIA_OpenCapture_Caller, so only the label tells the two traces
// apart.
uint32_t MEDIA_UpdateCapture_Caller(MediaSessionId sessionId, const MediaCameraParam *cameraParam)
{
    return Traced(
        __func__,
        [&] { return Struct("uiSessionId", Num(sessionId), "pstCameraParam", MediaCameraParamToJson(cameraParam)); },
        [&] { return Ops().MEDIA_UpdateCapture(sessionId, cameraParam); });
}

uint32_t MEDIA_CloseCapture_Caller(MediaSessionId sessionId, uint32_t needCallback)
{
    // The callback flag is not traced.
    return Traced(
        __func__, [&] { return Struct("uiSessionId", Num(sessionId)); },
        [&] { return Ops().MEDIA_CloseCapture(sessionId, needCallback); });
}

// The content of caps is not traced, only its address. The keys are "sessionId" and "prams" here,
// unlike the "uiSessionId" of wrappers such as MEDIA_SetTmmbr_Caller, so a search through the
// traces must use them as they stand.
uint32_t MEDIA_SetStrategyCaps_Caller(MediaSessionId sessionId, uint32_t streamDir,
                                      const MediaStrategyCapsParam *caps)
{
    return Traced(
        __func__,
        [&] { return Struct("sessionId", Num(sessionId), "streamDir", Num(streamDir), "prams", Addr(caps)); },
        [&] { return Ops().MEDIA_SetStrategyCaps(sessionId, streamDir, caps); });
}

uint32_t MEDIA_SetTmmbr_Caller(MediaSessionId sessionId, uint32_t streamDir, uint32_t tmmbr)
{
    return Traced(
        __func__,
        [&] { return Struct("uiSessionId", Num(sessionId), "enStreamDir", Num(streamDir), "ulTmmbr", Num(tmmbr)); },
        [&] { return Ops().MEDIA_SetTmmbr(sessionId, streamDir, tmmbr); });
}

// A plain forward like those below it: no time is taken and no JSON is built, so the call never
// shows up in the trace.
uint32_t MEDIA_GetAudioCaps_Caller(MediaAudioCapsInfo *capsInfo)
{
    return Ops().MEDIA_GetAudioCaps(capsInfo);
}

uint32_t MEDIA_GetVideoCaps_Caller(MediaVideoCapsInfo *capsInfo)
{
    return Ops().MEDIA_GetVideoCaps(capsInfo);
}

// Called for received packets, where a trace id and two printed JSON texts per call would be a
// heavy cost. Keep tracing out of this path.
uint32_t MEDIA_RecvPacket_Caller(MediaSessionId sessionId, MediaPacketType packetType, const uint8_t *packet,
                                 uint32_t length)
{
    return Ops().MEDIA_RecvPacket(sessionId, packetType, packet, length);
}

// Called per raw frame, so it stays free of tracing for the same reason.
uint32_t MEDIA_CaptureInput_Caller(MediaSessionId sessionId, MediaRawFrame *frame)
{
    return Ops().MEDIA_CaptureInput(sessionId, frame);
}

uint32_t MEDIA_IsStreamClosed_Caller(MediaSessionId sessionId, MediaStreamType mediaType)
{
    return Ops().MEDIA_IsStreamClosed(sessionId, mediaType);
}

uint32_t MEDIA_IsCaptureClosed_Caller(MediaSessionId sessionId)
{
    return Ops().MEDIA_IsCaptureClosed(sessionId);
}

uint32_t MEDIA_ReInitVideo_Caller(int32_t mode)
{
    return Ops().MEDIA_ReInitVideo(mode);
}

uint32_t MEDIA_GetSessionStat_Caller(MediaSessionId sessionId, uint32_t domainType, uint32_t statType,
                                     MediaAudioStreamStatList *stats)
{
    return Ops().MEDIA_GetSessionStat(sessionId, domainType, statType, stats);
}

uint32_t MEDIA_SetCategoryByVME_Caller(uint32_t setByVme)
{
    return Ops().MEDIA_SetCategoryByVME(setByVme);
}

// Also the function that the load-time constructor above hands to the media sockets. Its signature
// has to stay in step with the hook type of RtcMediaSetTmmbrAdjustHook, and it can be entered
// without any direct call from media control.
uint32_t MEDIA_AdjustTmmbr_Caller(MediaSessionId sessionId, const MediaTmmbrAdjustParam *adjust, uint32_t *status)
{
    return Ops().MEDIA_AdjustTmmbr(sessionId, adjust, status);
}

uint32_t MEDIA_RemoteStreamStatusNotify_Caller(MediaSessionId sessionId, const MediaRemoteStreamStatus *status)
{
    return Ops().MEDIA_RemoteStreamStatusNotify(sessionId, status);
}

uint32_t MEDIA_AudioSendAudioSEIMsg_Caller(const uint8_t *data, uint32_t length, uint32_t repeatCount)
{
    return Ops().MEDIA_AudioSendAudioSEIMsg(data, length, repeatCount);
}

uint32_t MEDIA_SetRecordingAudioFrameParameters_Caller(int32_t sampleRate, int32_t channels, int32_t mode,
                                                       int32_t samplesPerCall)
{
    return Ops().MEDIA_SetRecordingAudioFrameParameters(sampleRate, channels, mode, samplesPerCall);
}

uint32_t MEDIA_SetScenario_Caller(uint32_t scenario)
{
    return Ops().MEDIA_SetScenario(scenario);
}

uint32_t MEDIA_AdjustPlaybackVolume_Caller(uint32_t volume)
{
    return Ops().MEDIA_AdjustPlaybackVolume(volume);
}

uint32_t MEDIA_AdjustRecordingVolume_Caller(uint32_t volume)
{
    return Ops().MEDIA_AdjustRecordingVolume(volume);
}

}  // extern "C"
