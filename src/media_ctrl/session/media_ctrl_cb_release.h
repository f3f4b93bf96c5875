/* Media control: the release of a control block at the end of leaving a
 * room (the table itself is control_base/media_ctrl_cb.h). Service main
 * thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_CB_RELEASE_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_CB_RELEASE_H

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* At the end of leaving a room: frees the block (releasing the local view
 * first), or keeps it as the non-room preview block (same session, capture
 * on) while the preview runs. */
void MediaCtrlReleaseCbProc(MediaCtrlCbId id);

DODADA_EXTERN_C_END

#endif
