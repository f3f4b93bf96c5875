/* The platform under the glue on Linux. Linux has no per-application audio
 * session or phone audio route: an in-memory session keeps the saved
 * category, play-and-record and the speaker/receiver choice (receiver by
 * default). The camera starts at index 1 and switches between 0 and 1 with
 * the rotations of a fixed portrait orientation (there is no motion
 * sensor). Track information comes from uname and the network type; the
 * route-service configuration ("ct-krs") and certificates ("cer") are copied
 * from a resource folder into the data folder. */
#ifndef DODADA_PLATFORM_LINUX_PLATFORM_H
#define DODADA_PLATFORM_LINUX_PLATFORM_H

#include <cstdint>
#include <string>

#include "platform/vrtc_platform_adaptor_record.h"

/* The adaptor of this platform. */
const VRTCPlatformAdaptor &VRTCLinuxPlatform();

/* Folders of the resources and of the copies: by default
 * $DODADA_RESOURCE_DIR (or the installed share folder) and
 * $XDG_DATA_HOME/dodadadirev (or ~/.local/share/dodadadirev). Empty keeps
 * the default. */
void VRTCLinuxPlatformSetFolders(const std::string &resources, const std::string &data);

/* The state of the in-memory audio session, for inspection. */
struct VRTCAudioSessionState {
    std::string category;
    bool playAndRecord;
    bool speaker;       /* the current output is the loudspeaker */
    bool routeControl;  /* the route control has been set up */
};
VRTCAudioSessionState VRTCLinuxAudioSession();

/* Camera and display rotation (steps of 0 to 3) for a camera index, the
 * interface orientation s (1 portrait, 2 upside down, 3 landscape right,
 * 4 landscape left) and the last device orientation; false when the inputs
 * give no rotation. */
bool VRTCCameraRotation(bool autoRotation, int32_t s, int32_t lastOrientation, int32_t cameraIndex,
                        uint32_t *capture, uint32_t *display);

#endif
