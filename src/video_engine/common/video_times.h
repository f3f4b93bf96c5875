// Capture and render times of the file camera and the file renderer, for
// measuring a call's capture-to-render delay across processes: when the
// DODADA_VIDEO_TIMES setting names a file, every picture the Y4M camera
// source hands on adds "capture N T" and every picture the Y4M renderer
// writes adds "render N T" to it, N counting that side's pictures from 0
// and T the CLOCK_MONOTONIC time in ns (the clock the audio devices' times
// use, common to every process of the machine).
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIDEO_TIMES_H
#define DODADA_VIDEO_ENGINE_COMMON_VIDEO_TIMES_H

#include <stdint.h>

namespace vme_engine {

// Appends "<what> <index> <now>" to the times file; nothing without the
// setting. Thread-safe; a file that cannot be written is traced once.
void VideoTimesNote(const char *what, uint64_t index);

}  // namespace vme_engine

#endif
