#include "common/audio_file_fixture.h"

#include <cstdlib>

namespace dodada_test {

bool RunFfmpeg(const std::string &arguments)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " 2>&1";
    return std::system(command.c_str()) == 0;
}

AudioFiles::AudioFiles()
    : dir_("audio-files"),
      mono16k_(dir_.Join("steps-16k-mono.wav")),
      stereo48k_(dir_.Join("sine-48k-stereo.wav")),
      adts_(dir_.Join("tone-44k.aac")),
      truncated_(dir_.Join("truncated.wav"))
{
    made_ = RunFfmpeg("-f lavfi -i \"aevalsrc=exprs='(floor(t)+1)*0.03':s=16000:d=" + std::to_string(kStepSeconds) +
                      "\" -c:a pcm_s16le -ac 1 '" + mono16k_ + "'") &&
            RunFfmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=3\" -af volume=0.5 -ac 2 "
                      "-c:a pcm_s16le '" + stereo48k_ + "'") &&
            RunFfmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=12\" -c:a aac -frames:a 431 -f adts '" +
                      adts_ + "'");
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
