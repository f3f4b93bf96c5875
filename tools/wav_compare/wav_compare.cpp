// Alignment of a call's recording to its input, and the devices' time base.
#include "wav_compare.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "speech_fixture.h"

namespace wav_compare {

bool ReadFirstFrameTimes(const std::string &path, FirstFrameTimes *times)
{
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    *times = {};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        unsigned long long ns = 0;
        if (!(words >> name >> ns)) {
            continue;
        }
        if (name == "capture") {
            times->captureNs = ns;
        } else if (name == "render") {
            times->renderNs = ns;
        } else if (name == "input") {
            times->inputNs = ns;
        }
    }
    return times->captureNs != 0 || times->renderNs != 0;
}

Comparison Compare(const std::string &sentWav, const std::string &playedWav, const std::string &sentTimes,
                   const std::string &playedTimes)
{
    Comparison c;
    int sentRate = 0;
    int playedRate = 0;
    const std::vector<int16_t> sent = dodada_fixture::ReadWavMono16(sentWav, &sentRate);
    const std::vector<int16_t> played = dodada_fixture::ReadWavMono16(playedWav, &playedRate);
    if (sent.empty() || played.empty()) {
        c.error = sent.empty() ? "the sent file is not a 16-bit mono WAV with samples"
                               : "the played file is not a 16-bit mono WAV with samples";
        return c;
    }
    if (sentRate != playedRate || sentRate <= 0) {
        c.error = "the two files have different rates";
        return c;
    }
    // With both devices' times the played samples are put on the sender's
    // time base first (the receiver's first rendered buffer placed where it
    // fell after the sender's first captured one, or after its input's
    // first sample when the sender noted one: the sent file starts there),
    // so the lag found is the whole mouth-to-ear delay and never negative.
    std::vector<int16_t> placed = played;
    if (!sentTimes.empty() && !playedTimes.empty()) {
        FirstFrameTimes sender;
        FirstFrameTimes receiver;
        if (!ReadFirstFrameTimes(sentTimes, &sender) || !ReadFirstFrameTimes(playedTimes, &receiver) ||
            sender.captureNs == 0 || receiver.renderNs == 0) {
            c.error = "the devices' first-buffer times are missing";
            return c;
        }
        const uint64_t sentStartNs = sender.inputNs != 0 ? sender.inputNs : sender.captureNs;
        const double startsNs = static_cast<double>(receiver.renderNs) - static_cast<double>(sentStartNs);
        const long long offset = std::llround(startsNs * sentRate / 1e9);
        if (offset >= 0) {
            placed.insert(placed.begin(), static_cast<size_t>(offset), 0);
        } else if (static_cast<size_t>(-offset) < placed.size()) {
            placed.erase(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(-offset));
        } else {
            c.error = "the receiver played nothing after the sender started";
            return c;
        }
        c.haveDelay = true;
    }
    c.alignment = audio_align::AlignSpeech(sent, placed, sentRate);
    c.sampleRate = sentRate;
    c.correlation = c.alignment.result.meanCorrelation;
    c.lagMs = c.alignment.delayMs;
    c.delayMs = c.haveDelay ? c.lagMs : 0.0;
    c.ok = true;
    return c;
}

}  // namespace wav_compare
