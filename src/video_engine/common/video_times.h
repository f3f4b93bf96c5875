// Capture and render times of the file camera and the file renderer, for
// measuring a call's capture-to-render delay across processes: when the
// DODADA_VIDEO_TIMES setting names a file, every picture the Y4M camera
// source hands on adds "capture N T" and every picture the Y4M renderer
// writes adds "render N T" to it, N counting that side's pictures from 0
// and T the CLOCK_MONOTONIC time in ns (the clock the audio devices' times
// use, common to every process of the machine).
// Where a picture spends its time is noted by its RTP timestamp R in the
// same file: "sent R T" for every video RTP packet the sender hands its
// transport, "arrived R T" for every one the receiver takes in, "decode R
// T" when the receive buffer hands the frame to the decoder, "decoded R T"
// when the decoder's picture comes out and "shown R T" when the renderer
// has it. The sender stamps a picture with 90 x its capture time in ms,
// so R also tells when it was captured.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIDEO_TIMES_H
#define DODADA_VIDEO_ENGINE_COMMON_VIDEO_TIMES_H

#include <stdint.h>

namespace vme_engine {

// Appends "<what> <index> <now>" to the times file; nothing without the
// setting (read once, at the first note). Thread-safe; a file that
// cannot be written is traced once.
void VideoTimesNote(const char *what, uint64_t index);

// The RTP timestamp of a packet of at least 12 bytes.
inline uint32_t VideoTimesRtpTimestamp(const uint8_t *packet)
{
    return (static_cast<uint32_t>(packet[4]) << 24) | (static_cast<uint32_t>(packet[5]) << 16) |
           (static_cast<uint32_t>(packet[6]) << 8) | static_cast<uint32_t>(packet[7]);
}

}  // namespace vme_engine

#endif
