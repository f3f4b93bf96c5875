#include "common/audio_file_fixture.h"

#include <string>
#include <vector>

#include "fixture_cache.h"

namespace dodada_test {

namespace {

constexpr int kMakeTimeoutMs = 60000;

// Makes output from a lavfi source through the fixture folder: every
// program that uses these files makes the same bytes, so the first one in
// a run starts ffmpeg and the others copy its output.
bool MakeFromSource(const std::string &source, const std::vector<std::string> &encode, const std::string &output)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                     "-f",     "lavfi",   "-i",           source};
    argv.insert(argv.end(), encode.begin(), encode.end());
    argv.push_back(output);
    return dodada_fixture::RunCached(argv, {output}, kMakeTimeoutMs) == 0;
}

}  // namespace

AudioFiles::AudioFiles()
    : dir_("audio-files"),
      mono16k_(dir_.Join("steps-16k-mono.wav")),
      stereo48k_(dir_.Join("sine-48k-stereo.wav")),
      adts_(dir_.Join("tone-44k.aac")),
      truncated_(dir_.Join("truncated.wav"))
{
    made_ = MakeFromSource("aevalsrc=exprs='(floor(t)+1)*0.03':s=16000:d=" + std::to_string(kStepSeconds),
                           {"-c:a", "pcm_s16le", "-ac", "1"}, mono16k_) &&
            MakeFromSource("sine=frequency=440:sample_rate=48000:duration=3",
                           {"-af", "volume=0.5", "-ac", "2", "-c:a", "pcm_s16le"}, stereo48k_) &&
            MakeFromSource("sine=frequency=440:sample_rate=44100:duration=12",
                           {"-c:a", "aac", "-frames:a", "431", "-f", "adts"}, adts_);
    if (made_) {
        const std::string whole = ReadFileText(mono16k_);
        made_ = whole.size() > 10 && WriteFileText(truncated_, whole.substr(0, 10));
    }
}

const AudioFiles &SharedAudioFiles()
{
    static AudioFiles files;
    return files;
}

}  // namespace dodada_test
