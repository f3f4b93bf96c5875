// What the call tests read out of their clients' output and log folders.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/temp_dir.h"

namespace call_output {

// Whether text holds what.
inline bool Has(const std::string &text, const std::string &what)
{
    return text.find(what) != std::string::npos;
}

// One quarter second of wav_compare's alignment.
struct Segment {
    double atSeconds = 0.0;
    double lagMs = 0.0;
    double correlation = 0.0;
};

// Reads one line of wav_compare's output: true for a speaking quarter
// second ("   segment at 1.00 s: lag 66.0 ms, correlation 0.562"), false for
// a silent one or any other line.
inline bool ReadSpeakingSegment(const char *line, Segment *segment)
{
    return std::sscanf(line, " segment at %lf s: lag %lf ms, correlation %lf", &segment->atSeconds,
                       &segment->lagMs, &segment->correlation) == 3 &&
           std::strstr(line, "(silent)") == nullptr;
}

// A file of the engine log that a client wrote under its log folder (one
// folder per session in it); empty when there is none.
inline std::string EngineLog(const std::string &logs, const std::string &file)
{
    std::string text;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(logs, error)) {
        if (entry.is_directory(error)) {
            text += dodada_test::ReadFileText(entry.path().string() + "/" + file);
        }
    }
    return text;
}

// The error-level lines that a client wrote under its log folder (any
// depth), each after its file's name: those of the service, media and HTTP
// logs and their rotated files ("name.log", "name_2.log" ...), which mark a
// line's level after its time and thread ("[...][Err][module]"), and those
// of the video engine's files and their rotated copies
// ("vme_v_log_error.txt", "vme_v_log_error.txt.bak_20260101_120000" ...),
// which begin an error line with "E:" and carry the RTP stack's lines at
// their own level ("vrtp_log:Error ...").
inline std::vector<std::string> ErrorLines(const std::string &logs)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(logs, error)) {
        const std::string name = entry.path().filename().string();
        const bool service = entry.path().extension() == ".log";
        const bool videoEngine = name.rfind("vme_v_log_", 0) == 0;
        if (!entry.is_regular_file(error) || (!service && !videoEngine)) {
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (service ? Has(line, "][Err][") : line.rfind("E:", 0) == 0 || Has(line, "vrtp_log:Error")) {
                found.push_back(name + ": " + line);
            }
        }
    }
    return found;
}

// The lines of the audio engine's files (VME_*.txt) that a client wrote
// under its log folder at error level ("(level 1)") and hold one of texts.
inline std::vector<std::string> EngineErrorLinesWith(const std::string &logs, const std::vector<std::string> &texts)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(logs, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(error) || name.rfind("VME_", 0) != 0 || entry.path().extension() != ".txt") {
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (!Has(line, "(level 1)")) {
                continue;
            }
            for (const std::string &text : texts) {
                if (Has(line, text)) {
                    found.push_back(name + ": " + line);
                    break;
                }
            }
        }
    }
    return found;
}

}  // namespace call_output
