// vui_parameters() of a sequence parameter set, in the decoder's form of the
// shared reading (h26x_syntax/h265_vui.h).
#include "h265/syntax/h265d_param_sets.h"
#include "h265/syntax/h265d_ps_reader.h"
#include "h26x_syntax/h265_vui.h"

namespace dodada::h265dec {

// Every field is kept (the colour defaults come from SetVuiDefaults before),
// the timing starts at 1001/60000, and the HRD keeps every field and entry.
int32_t DecodeVUI(const H265D_VPS *vps, H265D_SPS *sps, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    H265dPsReader reader{bs, pUserData, logFxn};
    h26x::H265VuiForm form{};
    form.keepFields = true;
    form.colourDefaults = false;
    form.chromaLocNeeds420 = false;
    form.windowPerPair = false;
    form.timingDefaults = true;
    form.hrd = kDecoderHrdForm;
    return h26x::H265_ReadVui(reader, *vps, *sps, form) ? 0 : -1;
}

}  // namespace dodada::h265dec
