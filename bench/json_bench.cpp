// Parse and print of signalling-sized JSON texts (about 1 KB and 10 KB),
// against nlohmann-json on the same texts.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "ratio_report.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"

namespace {

// A room-state message with the given number of user entries.
std::string SignallingText(int users)
{
    std::string text =
        "{\"type\":\"ROOM_STATE_NOTIFY\",\"requestId\":\"5f0c9a1e2b3d11111\",\"code\":0,"
        "\"roomId\":\"conference-room-0042\",\"sessionId\":4294967296,\"serverTime\":1700000000123,"
        "\"config\":{\"holdTime\":30000,\"audio\":true,\"video\":false,\"ratio\":0.750,\"extra\":null},"
        "\"users\":[";
    char entry[512];
    // Entry 0 gets no leading comma and each later one does, so the array stays valid JSON. For i
    // = 1 the entry holds user_0001, role 1, joinTime 1700000000001, ssrc 3000000001 with mid 2
    // and ssrc 2000000001 with mid 3. snprintf cuts an entry at 511 characters, which would leave
    // the text unparsable, so a longer format needs a larger buffer.
    for (int i = 0; i < users; ++i) {
        std::snprintf(entry, sizeof(entry),
                      "%s{\"userId\":\"user_%04d\",\"nickName\":\"Participant \\\"%d\\\"\",\"role\":%d,"
                      "\"joinTime\":%lld,\"streams\":[{\"ssrc\":%u,\"mid\":\"%d\",\"kind\":\"video\","
                      "\"width\":1280,\"height\":720,\"fps\":30,\"bitrate\":1.250},"
                      "{\"ssrc\":%u,\"mid\":\"%d\",\"kind\":\"audio\",\"muted\":false}]}",
                      i == 0 ? "" : ",", i, i, i % 3, 1700000000000LL + i, 3000000000u + i, 2 * i,
                      2000000000u + i, 2 * i + 1);
        text += entry;
    }
    text += "]}";
    return text;
}

const std::string &Text(int users)
{
    // Both texts are built on the first call, whichever is asked for, and live until the program
    // ends, so the returned reference stays valid. The argument only selects: 3 or less gives the
    // 3-user text, and 10 would give the 32-user one.
    static const std::string small = SignallingText(3);
    static const std::string large = SignallingText(32);
    return users <= 3 ? small : large;
}

void SetLabel(benchmark::State &state, const std::string &text)
{
    // The byte rate counts the input text on every side, also when printing, so a formatted print
    // is not credited for the white space it adds.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetLabel(std::to_string(text.size()) + " bytes");
}

void ParseOurs(benchmark::State &state, int users)
{
    const std::string &text = Text(users);
    for (auto _ : state) {
        RtcJson *tree = RtcJsonParse(text.c_str());
        if (tree == nullptr) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(tree);
        // Freeing is part of the timed work here, as the tree's destructor is at the end of each
        // iteration in ParseRef.
        RtcJsonFree(tree);
    }
    SetLabel(state, text);
}

void ParseRef(benchmark::State &state, int users)
{
    const std::string &text = Text(users);
    for (auto _ : state) {
        nlohmann::json tree = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(tree);
    }
    SetLabel(state, text);
}

void PrintOurs(benchmark::State &state, int users, bool formatted)
{
    const std::string &text = Text(users);
    // Parsed once before the loop, so that only printing and releasing the output are timed.
    RtcJson *tree = RtcJsonParse(text.c_str());
    for (auto _ : state) {
        char *out = formatted ? RtcJsonPrint(tree) : RtcJsonPrintUnformatted(tree);
        if (out == nullptr) {
            state.SkipWithError("print failed");
            break;
        }
        benchmark::DoNotOptimize(out);
        KAVO_FREE(out);
    }
    RtcJsonFree(tree);
    SetLabel(state, text);
}

void PrintRef(benchmark::State &state, int users, bool formatted)
{
    const std::string &text = Text(users);
    const nlohmann::json tree = nlohmann::json::parse(text);
    for (auto _ : state) {
        // One tab per nesting level when formatted, a single line otherwise.
        std::string out = formatted ? tree.dump(1, '\t') : tree.dump();
        benchmark::DoNotOptimize(out);
    }
    SetLabel(state, text);
}

// The second macro argument only forms a default name, which Name() replaces; the values after it
// go to the function.
BENCHMARK_CAPTURE(ParseOurs, small, 3)->Name("parse_1k/ours");
BENCHMARK_CAPTURE(ParseRef, small, 3)->Name("parse_1k/ref");
BENCHMARK_CAPTURE(ParseOurs, large, 32)->Name("parse_10k/ours");
BENCHMARK_CAPTURE(ParseRef, large, 32)->Name("parse_10k/ref");
BENCHMARK_CAPTURE(PrintOurs, small, 3, false)->Name("print_1k/ours");
BENCHMARK_CAPTURE(PrintRef, small, 3, false)->Name("print_1k/ref");
BENCHMARK_CAPTURE(PrintOurs, large, 32, false)->Name("print_10k/ours");
BENCHMARK_CAPTURE(PrintRef, large, 32, false)->Name("print_10k/ref");
BENCHMARK_CAPTURE(PrintOurs, formatted_large, 32, true)->Name("print_formatted_10k/ours");
BENCHMARK_CAPTURE(PrintRef, formatted_large, 32, true)->Name("print_formatted_10k/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
