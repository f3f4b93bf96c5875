// Test helper: audio files made at test time with the ffmpeg command in a
// temporary folder that lives as long as the object, copied from the
// fixture folder when a program made them before (fixture_cache.h).
#ifndef DODADA_TESTS_COMMON_AUDIO_FILE_FIXTURE_H
#define DODADA_TESTS_COMMON_AUDIO_FILE_FIXTURE_H

#include <string>

#include "common/temp_dir.h"

namespace dodada_test {

class AudioFiles {
public:
    // Seconds of the level-step WAV: its samples step up once a second.
    static constexpr int kStepSeconds = 5;
    // Sample value of the level-step WAV during second s (from 0), +-1.
    static int StepLevel(int second) { return 983 * (second + 1); }

    AudioFiles();
    AudioFiles(const AudioFiles &) = delete;
    AudioFiles &operator=(const AudioFiles &) = delete;

    // True when every file was made.
    bool Made() const { return made_; }

    // 16 kHz mono 16-bit WAV of kStepSeconds whose level steps up each second.
    const std::string &Mono16k() const { return mono16k_; }
    // 48 kHz stereo 16-bit WAV, 3 s of a 440 Hz sine at half scale.
    const std::string &Stereo48k() const { return stereo48k_; }
    // Raw ADTS AAC at 44100 Hz, exactly 431 frames.
    const std::string &Adts() const { return adts_; }
    // The first 10 bytes of the 16 kHz WAV.
    const std::string &Truncated() const { return truncated_; }
    // Another file in the folder.
    std::string Join(const std::string &name) const { return dir_.Join(name); }

private:
    TempDir dir_;
    std::string mono16k_;
    std::string stereo48k_;
    std::string adts_;
    std::string truncated_;
    bool made_ = false;
};

// One set of the files for the whole test program, made on first use.
const AudioFiles &SharedAudioFiles();

}  // namespace dodada_test

#endif
