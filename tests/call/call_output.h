// What the call tests read out of their clients' output and log folders.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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

// What the check of the demo's figures found in a client's output: the
// figure lines it read and, each after its line, the figures that carry no
// unit.
struct FigureCheck {
    size_t lines = 0;
    std::vector<std::string> withoutUnit;
};

// Reads the demo's figure lines (the statistics notifies' lines, the volume
// report, the first remote video and the memory samples): after the line's
// head (up to its first ": ", which names the user), every number must be
// followed by its unit, a size WIDTHxHEIGHT by "pixels", a volume by "of
// 100". An SSRC is a stream's name, not a figure.
inline FigureCheck CheckFigureUnits(const std::string &output)
{
    static const std::vector<std::string> heads = {"local audio stats: ",    "remote audio stats ",
                                                   "local video stats: ",    "remote video stats ",
                                                   "users volume: ",         "first remote video of ",
                                                   "memory: "};
    static const std::set<std::string> units = {"ms",    "us",   "kbit/s", "%",     "Hz",       "dB",
                                                "bytes", "kB",   "channel", "channels", "frames/s", "pixels"};
    FigureCheck check;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        bool figures = false;
        for (const std::string &head : heads) {
            figures = figures || line.rfind(head, 0) == 0;
        }
        const size_t colon = line.find(": ");
        if (!figures || colon == std::string::npos) {
            continue;
        }
        ++check.lines;
        std::istringstream words(line.substr(colon + 2));
        std::vector<std::string> tokens;
        for (std::string word; words >> word;) {
            while (!word.empty() && (word.back() == ',' || word.back() == ')')) {
                word.pop_back();
            }
            tokens.push_back(word);
        }
        for (size_t i = 0; i < tokens.size(); ++i) {
            const std::string &token = tokens[i];
            if (token.empty() || std::isdigit(static_cast<unsigned char>(token[0])) == 0 ||
                (i > 0 && tokens[i - 1] == "ssrc")) {
                continue;
            }
            const std::string next = i + 1 < tokens.size() ? tokens[i + 1] : "";
            const bool size = token.find('x') != std::string::npos;
            const bool ofHundred = next == "of" && i + 2 < tokens.size() && tokens[i + 2] == "100";
            const bool named = size ? next == "pixels" : (ofHundred || units.count(next) != 0);
            if (!named) {
                check.withoutUnit.push_back(line + ": " + token);
            }
            if (ofHundred) {
                i += 2;  // "100" is the scale, not a figure
            }
        }
    }
    return check;
}

}  // namespace call_output
