/* The one table through which the media layer reaches the video engine's
 * VME_V_* functions: engine life and capabilities, RTP-stack connections,
 * encoder and decoder channels, captures, renders, data hooks and message
 * callbacks. The built-in table names the engine's functions; tests install
 * a fake engine. MEDIA_VME_VIDEO_OPS_LIST(X) names each entry once as
 * X(result type, name, (parameters)). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VME_VIDEO_OPS_H
#define DODADA_MEDIA_LAYER_MEDIA_VME_VIDEO_OPS_H

#include <stdint.h>

#include "video_engine/api/vme_v_api.h"
#include "video_engine/api/vme_v_capture_api.h"
#include "video_engine/api/vme_v_dec_api.h"
#include "video_engine/api/vme_v_enc_api.h"
#include "video_engine/api/vme_v_hook_api.h"
#include "video_engine/api/vme_v_msg_api.h"
#include "video_engine/api/vme_v_net_api.h"
#include "video_engine/api/vme_v_render_api.h"

/* Lets the media layer call the video engine through a replaceable set of function pointers
   instead of linking to its functions directly. The list is an X-macro: a user defines a
   three-argument macro, passes it as X, and gets one expansion per engine function. Below, the
   list is expanded once to declare the fields of the table type, so the names and signatures live
   in one place. Callers fetch the current table through MediaVmeV() and call through a field, so a
   table put in by MediaVmeVSetOps takes effect at the next fetch. A pointer fetched earlier should
   not be held across such a change. */
#define MEDIA_VME_VIDEO_OPS_LIST(X) \
    X(uint32_t, VME_V_Capture_Connect, (VME_V_CAP_HANDLE hCapHandle, VME_V_ENC_HANDLE hEncHandle))                                                           \
    X(uint32_t, VME_V_Capture_Create, (VME_V_CAP_HANDLE *phCapHandle, const VME_V_CAMERA_INFO *pstCameraInfo, int32_t szCameraType))                         \
    X(uint32_t, VME_V_Capture_Delete, (VME_V_CAP_HANDLE hCapHandle))                                                                                         \
    X(uint32_t, VME_V_Capture_Disconnect, (VME_V_CAP_HANDLE hCapHandle, VME_V_ENC_HANDLE hEncHandle))                                                        \
    X(uint32_t, VME_V_Capture_GetChrStatistics, (VME_V_CAP_HANDLE hCapHandle, VME_V_CAP_CHR_STATISTICS *pstCapStatistics))                                   \
    X(uint32_t, VME_V_Capture_GetParams, (VME_V_CAP_HANDLE hCapHandle, VME_V_CAPTURE_PARAMS *pstCapParams))                                                  \
    X(uint32_t, VME_V_Capture_InputData, (VME_V_CAP_HANDLE hCapHandle, const VME_V_FRAME *pstFrame))                                                         \
    X(uint32_t, VME_V_Capture_SetChrParams, (VME_V_CAP_HANDLE hCapHandle, const VME_V_CAP_CHR_PARAMS *pstCapParams))                                         \
    X(uint32_t, VME_V_Capture_SetParams, (VME_V_CAP_HANDLE hCapHandle, VME_V_CAPTURE_PARAMS *pstCapParams))                                                  \
    X(uint32_t, VME_V_Capture_SetProcessParams, (VME_V_CAP_HANDLE hCapHandle, const VME_V_CAPTURE_PROCESS_PARAMS *pstParams))                                \
    X(uint32_t, VME_V_Capture_Start, (VME_V_CAP_HANDLE hCapHandle))                                                                                          \
    X(uint32_t, VME_V_Capture_Stop, (VME_V_CAP_HANDLE hCapHandle))                                                                                           \
    X(uint32_t, VME_V_Connection_AddStream, (uint32_t connectionId, uint32_t enConnectionType, VME_V_ENC_HANDLE hEncHandle, VME_V_DEC_HANDLE hDecHandle))    \
    X(uint32_t, VME_V_Connection_Create, (uint32_t *pConnectionId, uint32_t enConnectionType))                                                               \
    X(uint32_t, VME_V_Connection_Delete, (uint32_t connectionId, uint32_t enConnectionType))                                                                 \
    X(uint32_t, VME_V_Connection_RemoveStream, (uint32_t connectionId, uint32_t enConnectionType, VME_V_ENC_HANDLE hEncHandle, VME_V_DEC_HANDLE hDecHandle)) \
    X(uint32_t, VME_V_DFX_SetHookCallback, (void *hHandle, uint64_t uiUserID, int32_t ePID, VME_V_HOOK_CALLBACK fxnHook))                                    \
    X(uint32_t, VME_V_Decoder_Create, (VME_V_DEC_HANDLE *phDecHandle, uint32_t bExternalRecv, uint32_t channelType))                                         \
    X(uint32_t, VME_V_Decoder_Delete, (VME_V_DEC_HANDLE hDecHandle))                                                                                         \
    X(uint32_t, VME_V_Decoder_GetChrStatistics, (VME_V_DEC_HANDLE hDecHandle, VME_V_DEC_CHR_STATISTICS *pstStat))                                            \
    X(uint32_t, VME_V_Decoder_GetRecvStatistics, (VME_V_DEC_HANDLE hDecHandle, uint32_t eType, VME_V_DEC_RECV_STATISTICS *pstStat))                          \
    X(uint32_t, VME_V_Decoder_GetSendStatistics, (VME_V_DEC_HANDLE hDecHandle, uint32_t eType, VME_V_DEC_SEND_STATISTICS *pstStatis))                        \
    X(uint32_t, VME_V_Decoder_InputPacket, (VME_V_DEC_HANDLE hDecHandle, const void *pcPacket, int32_t iPktLen, uint32_t bRtcpPacket))                       \
    X(uint32_t, VME_V_Decoder_InputPacketRewritten, (VME_V_DEC_HANDLE hDecHandle, const void *pcPacket, int32_t iPktLen, uint32_t bRtcpPacket, VME_V_PACKET_REWRITE fxnRewrite, void *pContext)) \
    X(uint32_t, VME_V_Decoder_SetArqParams, (VME_V_DEC_HANDLE hDecHandle, uint32_t uiArqLatency))                                                            \
    X(uint32_t, VME_V_Decoder_SetAssignedTMMBR, (VME_V_DEC_HANDLE hHandle, uint32_t uiBitRate))                                                              \
    X(uint32_t, VME_V_Decoder_SetChrParams, (VME_V_DEC_HANDLE hDecHandle, const VME_V_CHR_PARAMS *pstParams))                                                \
    X(uint32_t, VME_V_Decoder_SetFirParams, (VME_V_DEC_HANDLE hDecHandle, uint32_t eFirMethod))                                                              \
    X(uint32_t, VME_V_Decoder_SetHighExtAttribute, (VME_V_DEC_HANDLE hDecHandle, uint32_t enType, const void *pInParam))                                     \
    X(uint32_t, VME_V_Decoder_SetJBParam, (VME_V_DEC_HANDLE phDecHandle, const VME_V_JB_PARAMS *jbParam))                                                    \
    X(uint32_t, VME_V_Decoder_SetParams, (VME_V_DEC_HANDLE hDecHandle, const VME_V_DEC_PARAMS *pstParams))                                                   \
    X(uint32_t, VME_V_Decoder_SetStreamID, (VME_V_DEC_HANDLE hHandle, uint64_t ulStreamId))                                                                  \
    X(uint32_t, VME_V_Decoder_Start, (VME_V_DEC_HANDLE hDecHandle))                                                                                          \
    X(uint32_t, VME_V_Decoder_Stop, (VME_V_DEC_HANDLE hDecHandle))                                                                                           \
    X(uint32_t, VME_V_Decoder_UpdateRemoteStreamStatus, (VME_V_DEC_HANDLE hDecHandle, int32_t iStatus))                                                      \
    X(uint32_t, VME_V_Encoder_Connect, (VME_V_ENC_HANDLE hEncHandle, VME_V_DEC_HANDLE hDecHandle))                                                           \
    X(uint32_t, VME_V_Encoder_Create, (VME_V_ENC_HANDLE *phEncHandle, uint32_t bExternalSend, uint32_t enChannelDataType))                                   \
    X(uint32_t, VME_V_Encoder_Delete, (VME_V_ENC_HANDLE hEncHandle))                                                                                         \
    X(uint32_t, VME_V_Encoder_Disconnect, (VME_V_ENC_HANDLE hEncHandle))                                                                                     \
    X(uint32_t, VME_V_Encoder_GetChrStatistics, (VME_V_ENC_HANDLE hEncHandle, VME_V_ENC_CHR_STATISTICS *pstStatistics))                                      \
    X(uint32_t, VME_V_Encoder_GetH264Params, (VME_V_ENC_HANDLE hEncHandle, VME_V_H264_PARAMS *pstParams))                                                    \
    X(uint32_t, VME_V_Encoder_GetStatistics, (VME_V_ENC_HANDLE hEncHandle, uint32_t eType, VME_V_ENC_STATISTICS *pstStatistics))                             \
    X(uint32_t, VME_V_Encoder_SetArqParams, (VME_V_ENC_HANDLE hEncHandle, uint32_t uiPktStoreTime))                                                          \
    X(uint32_t, VME_V_Encoder_SetArsParams, (VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable, VME_V_ARS_PARAMS *pstParams))                                    \
    X(uint32_t, VME_V_Encoder_SetAssignedTMMBR, (VME_V_ENC_HANDLE hEncHandle, uint32_t uiSetTMMBR))                                                          \
    X(uint32_t, VME_V_Encoder_SetChrParams, (VME_V_ENC_HANDLE hEncHandle, const VME_V_ENC_CHR_PARAMS *pstEncParams))                                         \
    X(uint32_t, VME_V_Encoder_SetFecParams, (VME_V_ENC_HANDLE hEncHandle, VME_V_FEC_PARAMS *pstParams))                                                      \
    X(uint32_t, VME_V_Encoder_SetFirResponseInterval, (VME_V_ENC_HANDLE hEncHandle, uint32_t interval))                                                      \
    X(uint32_t, VME_V_Encoder_SetFlowCtrlBitrate, (VME_V_ENC_HANDLE hEncHandle, uint32_t uiFlowCtrlBitrate))                                                 \
    X(uint32_t, VME_V_Encoder_SetH264Params, (VME_V_ENC_HANDLE hEncHandle, VME_V_H264_PARAMS *pstParams))                                                    \
    X(uint32_t, VME_V_Encoder_SetH265Params, (VME_V_ENC_HANDLE hEncHandle, VME_V_H265_PARAMS *pstParams))                                                    \
    X(uint32_t, VME_V_Encoder_SetHighExtAttribute, (VME_V_ENC_HANDLE hEncHandle, uint32_t enType, const void *pInParam))                                     \
    X(uint32_t, VME_V_Encoder_SetLocalSSRC, (VME_V_ENC_HANDLE hEncHandle, const VME_V_LOCAL_SSRC_PARAMS *pstParams))                                         \
    X(uint32_t, VME_V_Encoder_SetParams, (VME_V_ENC_HANDLE hEncHandle, VME_V_ENC_PARAMS *pstParams))                                                         \
    X(uint32_t, VME_V_Encoder_SetPktCallBack, (VME_V_ENC_HANDLE hEncHandle, uint64_t uiUserID, VME_V_PKT_CALLBACK fxnPktCallback))                           \
    X(uint32_t, VME_V_Encoder_SetPreProcessParams, (VME_V_ENC_HANDLE hEncHandle, const VME_V_PREPROCESS_PARAMS *pstParams))                                  \
    X(uint32_t, VME_V_Encoder_SetQulityModeParams, (VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable, const VME_V_QM_PARAMS *pstParams))                        \
    X(uint32_t, VME_V_Encoder_SetRtcpParams, (VME_V_ENC_HANDLE hEncHandle, VME_V_RTCP_PARAMS *pstParams))                                                    \
    X(uint32_t, VME_V_Encoder_Start, (VME_V_ENC_HANDLE hEncHandle))                                                                                          \
    X(uint32_t, VME_V_Encoder_Stop, (VME_V_ENC_HANDLE hEncHandle))                                                                                           \
    X(uint32_t, VME_V_Encoder_UpdateRtpStreamTypePadding, (VME_V_ENC_HANDLE hEncHandle, int32_t upstreamPadding))                                            \
    X(uint32_t, VME_V_Engine_EnumCamera, (uint32_t uiIndex, VME_V_CAMERA_INFO *pstCamera))                                                                   \
    X(uint32_t, VME_V_Engine_EnumCapability, (const VME_V_CAMERA_INFO *pstCameraInfo, int32_t iIndex, VME_V_CAPABILITY *pstCaptureCapbility))                \
    X(uint32_t, VME_V_Engine_EnumCodec, (uint32_t uiIndex, VME_V_CODEC_INFO *pstCodec))                                                                      \
    X(uint32_t, VME_V_Engine_Exit, (void))                                                                                                                   \
    X(uint32_t, VME_V_Engine_Exit_Light, (void))                                                                                                             \
    X(uint32_t, VME_V_Engine_GetAlgoAbility, (VME_V_ALGO_ABILITY *pstAlgoAbility))                                                                           \
    X(uint32_t, VME_V_Engine_GetCameraCount, (uint32_t *puiCount))                                                                                           \
    X(uint32_t, VME_V_Engine_GetCapabilityCount, (const VME_V_CAMERA_INFO *pstCameraInfo, int32_t *piCapabilityCount))                                       \
    X(uint32_t, VME_V_Engine_GetCodecCount, (uint32_t *puiCount))                                                                                            \
    X(uint32_t, VME_V_Engine_GetOrientation, (const VME_V_CAMERA_INFO *pstCamera, uint32_t *piOrientation))                                                  \
    X(uint32_t, VME_V_Engine_GetRecvNetInfoStats, (uint32_t connectionId, VME_V_RECV_NET_INFO_STATS *pstRecvStat))                                           \
    X(uint32_t, VME_V_Engine_GetSendNetInfoStats, (uint32_t connectionId, VME_V_SEND_NET_INFO_STATS *pstSendStat))                                           \
    X(uint32_t, VME_V_Engine_GetVersion, (char *pszVersion, uint32_t uiVersionLength))                                                                       \
    X(uint32_t, VME_V_Engine_Init, (const VME_V_ENGINE_INIT_PARAMS *pstInitParams))                                                                          \
    X(uint32_t, VME_V_Engine_RegisterCodecEngine, (void *extCodecEngine))                                                                                    \
    X(uint32_t, VME_V_Engine_SetBWEParam, (const VME_V_BWE_PARAMS *pstBEWParams))                                                                            \
    X(uint32_t, VME_V_Engine_SetMsgCallback, (uint64_t uiUserID, int32_t eType, void *hHandle, VME_V_MSG_CALLBACK fxnMsg))                                   \
    X(uint32_t, VME_V_Engine_SetNetAdaptMode, (int32_t eNetAdaptMode))                                                                                       \
    X(uint32_t, VME_V_Engine_SetOptimalFlowEnable, (uint32_t bEnableOptimalFlow))                                                                            \
    X(uint32_t, VME_V_Engine_UnRegisterCodecEngine, (void))                                                                                                  \
    X(uint32_t, VME_V_Render_AddStream, (VME_V_RENDER_HANDLE hRenHandle, void *hHandle))                                                                     \
    X(uint32_t, VME_V_Render_Create, (VME_V_RENDER_HANDLE *phRenHandle, void *pWnd, uint32_t RenderMode))                                                    \
    X(uint32_t, VME_V_Render_Delete, (VME_V_RENDER_HANDLE hRenHandle))                                                                                       \
    X(uint32_t, VME_V_Render_GetRenderStatistics, (VME_V_RENDER_HANDLE hRenHandle, VME_V_RENDER_STATISTICS *pstStatistics))                                  \
    X(uint32_t, VME_V_Render_RemoveStream, (VME_V_RENDER_HANDLE hRenHandle))                                                                                 \
    X(uint32_t, VME_V_Render_SetHighExtAttribute, (VME_V_RENDER_HANDLE hRenHandle, uint32_t enType, const void *pInParam))                                   \
    X(uint32_t, VME_V_Render_SetParams, (VME_V_RENDER_HANDLE hRenHandle, const VME_V_RENDER_PARAMS *pstParams))                                              \
    X(uint32_t, VME_V_Render_SetStartImage, (VME_V_RENDER_HANDLE hRenHandle, const VME_V_FRAME *pstFrame))                                                   \
    X(uint32_t, VME_V_Render_Start, (VME_V_RENDER_HANDLE hRenHandle))                                                                                        \
    X(uint32_t, VME_V_Render_Stop, (VME_V_RENDER_HANDLE hRenHandle))                                                                                        

/* Turns one list entry into one function-pointer field. The entry X(uint32_t, VME_V_Engine_Exit,
   (void)) becomes uint32_t(*VME_V_Engine_Exit) (void); with the parameter list pasted in as it
   stands. The parentheses around the parameters in the list are therefore required: they form the
   declarator here, and they keep the commas between parameters from splitting the entry into more
   than three macro arguments. A field may carry the same name as the engine function because
   struct members have a name space of their own. The macro is undefined right after the struct so
   that it does not reach files that include this header. */
#define MEDIA_VME_VIDEO_OPS_FIELD(type, name, params) type(*name) params;

/* Fields follow the order of the list: VME_V_Capture_Connect is first, VME_V_Capture_Create
   second, and so on to VME_V_Render_Stop. Adding, removing or moving an entry shifts the fields
   after it, so every user of the type must be rebuilt together, and a table filled by position
   must keep to the same order. The fields are plain pointers with no defaults: a table declared
   without an initialiser on the stack holds indeterminate values, not nulls. Start with an
   empty-brace initialiser and then set the wanted fields by name, so that the rest are null and
   MediaVmeVSetOps can fill them. */
typedef struct MediaVmeVideoOps {
    MEDIA_VME_VIDEO_OPS_LIST(MEDIA_VME_VIDEO_OPS_FIELD)
} MediaVmeVideoOps;

#undef MEDIA_VME_VIDEO_OPS_FIELD

/* The table in use; never null. */
const MediaVmeVideoOps *MediaVmeV(void);
/* The built-in table. */
const MediaVmeVideoOps *MediaVmeVDefault(void);
/* Installs a copy of ops (null entries keep the built-in function); null
 * restores the built-in table. Only while no engine call runs. */
void MediaVmeVSetOps(const MediaVmeVideoOps *ops);

#endif
