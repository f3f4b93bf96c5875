// Test helper for the road of media events: the service's table of
// operations with the real media control (start-up, event intake and
// dispatch) and the real service handlers of the reports that hand a JSON
// text over (0, 2, 21); every other service handler is a recording fake.
#ifndef DODADA_TESTS_MEDIA_CTRL_MEDIA_EVENT_SERVICE_H
#define DODADA_TESTS_MEDIA_CTRL_MEDIA_EVENT_SERVICE_H

#include "common/service_fakes.h"

namespace dodada_test {

inline RtcServiceOps MediaEventServiceTable()
{
    RtcServiceOps ops = ScopedServiceOps::DefaultTable();
    ops.MediaCtrlInit = nullptr;
    ops.MediaCtrlUnInit = nullptr;
    ops.MediaCtrlSetMediaNotifyForwardFunc = nullptr;
    ops.MediaCtrlSetServiceNotifyCallback = nullptr;
    ops.MediaCtrlSetTraceCallbacks = nullptr;
    ops.MediaCtrlCopyNotifyData = nullptr;
    ops.MediaCtrlMediaMsgProc = nullptr;
    ops.MediaCtrlReleaseNotifyData = nullptr;
    ops.RtcServiceWatchResponseNotify = nullptr;
    ops.RtcServiceSendWatchMsg = nullptr;
    ops.RtcServiceVideoUpStreamsChange = nullptr;
    return ops;
}

}  // namespace dodada_test

#endif
