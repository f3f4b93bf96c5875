// Compares what a call played with what was sent: both WAV files are
// aligned by cross-correlation (per segment, so the receive side's
// time-scaling is not counted as a fault), giving the normalised
// correlation and the lag. With the first-buffer times of both audio
// devices (the files their streams wrote, "capture N" and "render N" in
// CLOCK_MONOTONIC ns) the mouth-to-ear delay: the lag of the recording
// aligned as it is plus the time from the sender's first captured buffer
// (or, with an "input N" line, the time its input file began: a cued input
// starts later than the capture) to the receiver's first rendered one (the
// recording is placed on the sender's time base before the alignment, so
// the search covers 0..1 s of delay).
#ifndef DODADA_TOOLS_WAV_COMPARE_H
#define DODADA_TOOLS_WAV_COMPARE_H

#include <cstdint>
#include <string>

#include "audio_align.h"

namespace wav_compare {

struct FirstFrameTimes {
    uint64_t captureNs = 0;  // 0: not noted
    uint64_t renderNs = 0;
    uint64_t inputNs = 0;    // when the input file's first sample was captured
};

// The times a device's stream wrote; false when the file cannot be read or
// holds neither line.
bool ReadFirstFrameTimes(const std::string &path, FirstFrameTimes *times);

struct Comparison {
    bool ok = false;
    std::string error;
    int sampleRate = 0;
    double correlation = 0.0;  // mean over the segments that hold speech
    double lagMs = 0.0;        // played behind sent, within 0..1 s (on the sender's time base with times)
    bool haveDelay = false;    // both times were given and read
    double delayMs = 0.0;      // mouth to ear
    audio_align::SpeechAlignment alignment;  // each segment's lag and correlation
};

// sentTimes names the sender's times file, playedTimes the receiver's;
// either empty: no delay.
Comparison Compare(const std::string &sentWav, const std::string &playedWav, const std::string &sentTimes = "",
                   const std::string &playedTimes = "");

}  // namespace wav_compare

#endif
