// Checks of the creation and control records, and how a control record
// becomes the coding parameters of the instance.
#ifndef DODADA_H264_ENCODER_ENCODER_PARAMS_H
#define DODADA_H264_ENCODER_ENCODER_PARAMS_H

#include <cstdint>

#include "dodada/vl264_encoder.h"
#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Creation checks 3 to 13 (the callbacks, sizes and reference counts), each
// refusal logged at level 0 through the record's LogFxn.
uint32_t CheckInitParam(const IVL264E_INIT_PARAM *param);
// The size checks shared with the parameter-set call (steps 6 to 8).
uint32_t CheckMaxSize(IVL264E_LogFxn logFxn, void *userData, int32_t maxWidth, int32_t maxHeight);

// Every range check of a control record against the instance's creation
// values; refusals logged at level 0, the rate warning at level 1.
uint32_t CheckCtrlParam(EncoderContext *ctx, const IVL264E_CTRL_PARAM *param);
// Derives the coding parameters and logs them at level 2.
void SetCtrlParam(EncoderContext *ctx, const IVL264E_CTRL_PARAM *param);
// Command 1: the current settings into the record.
void GetCtrlParam(const EncoderContext *ctx, IVL264E_CTRL_PARAM *param);
// Applies the queued record to every slice context (at the start of Encode).
void IVL264E_DoCtrlParam(EncoderContext *ctx);

// The parameter-set inputs of the current settings, and the SPS and PPS
// records regenerated from them.
void VL264E_UpdateParamSets(EncoderContext *ctx);

}  // namespace dodada::h264

#endif
