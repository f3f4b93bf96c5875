// Capture and render times of the file camera and the file renderer, for
// measuring a call's capture-to-render delay across processes.
#include "video_engine/common/video_times.h"

#include <stdio.h>
#include <stdlib.h>

#include <mutex>
#include <string>

#include "video_engine/common/monotonic_time.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

void VideoTimesNote(const char *what, uint64_t index)
{
    static std::mutex lock;
    static bool failed = false;
    // The setting is read once (the measuring harness sets it in the
    // environment of the processes it starts): a note is asked for every
    // video RTP packet sent and received, which without the setting must
    // cost next to nothing. The file itself is opened for each note and
    // closed again, so that the library holds no descriptor of its own
    // once its service has stopped.
    static const std::string path = [] {
        const char *set = getenv("DODADA_VIDEO_TIMES");
        return std::string(set != nullptr ? set : "");
    }();
    if (path.empty() || what == nullptr) {
        return;
    }
    const timespec now = MonotonicNow();
    const unsigned long long ns =
        static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL + static_cast<unsigned long long>(now.tv_nsec);
    std::lock_guard<std::mutex> guard(lock);
    FILE *file = fopen(path.c_str(), "a");
    const bool written = file != nullptr && fprintf(file, "%s %llu %llu\n", what,
                                                    static_cast<unsigned long long>(index), ns) > 0;
    if ((file == nullptr || fclose(file) != 0 || !written) && !failed) {
        failed = true;
        VME_TRACE(kTraceModule, kTraceError, -1, "cannot write the video times to %s", path.c_str());
    }
}

}  // namespace vme_engine
