// Writes the neural noise suppressor's 94 weight tables as constant C++
// arrays: a header declaring them and a source defining them. The values
// come from a fixed-seed generator, uniform within a Glorot bound for
// kernels and within +-0.1 for biases, so every build has the same tables.
//
// Usage: ainr_weight_gen <header path> <source path>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One array to emit: its name suffix, its element count and the two fans that set the range of its
// values. A fanIn of 0 makes main use the fixed bias bound, so a kernel needs a positive fanIn.
struct Table {
    std::string name;
    int count;
    int fanIn;   // 0 for a bias
    int fanOut;
};

// The order of the list is part of the output: main draws values for the tables in turn from one
// generator, so adding, moving or resizing an entry changes the values of every table after it.
std::vector<Table> Tables()
{
    std::vector<Table> t;
    // Biases go in before kernels. With a gate, the second pair repeats the sizes and fans of the
    // first.
    auto gated = [&t](const std::string &stem, int kernel, int bias, int fanIn, int fanOut, bool withGate) {
        t.push_back({stem + "_B1", bias, 0, 0});
        if (withGate) {
            t.push_back({stem + "_B2", bias, 0, 0});
        }
        t.push_back({stem + "_K1", kernel, fanIn, fanOut});
        if (withGate) {
            t.push_back({stem + "_K2", kernel, fanIn, fanOut});
        }
    };
    // Decoder transposed convolutions: [out*3*3][in].
    const int dec[][3] = {{2, 20, 16}, {3, 32, 12}, {4, 24, 8}, {5, 16, 1}};
    // The row {2, 20, 16} gives kernels of 16 * 9 * 20 = 2880 values, 16 biases, and fans of 180
    // and 144.
    for (const auto &d : dec) {
        gated("DECODER_C" + std::to_string(d[0]), d[2] * 9 * d[1], d[2], d[1] * 9, d[2] * 9, true);
    }
    // Frequency-transformation blocks: {name, channels, height}.
    const struct {
        const char *name;
        int ch;
        int f;
    } ftb[] = {{"DECODER_FTB_3", 16, 33}, {"DECODER_FTB_4", 8, 129}, {"ENCODER_FTB_1", 8, 129}, {"ENCODER_FTB_2", 16, 33}};
    // Adds 13 tables: one square f by f matrix without a bias, then three gated layers of four.
    // For f = 33 the matrix has 1089 values.
    auto block = [&](const std::string &name, int ch, int f) {
        t.push_back({name + "_FREQ_FC_W", f * f, f, f});
        gated(name + "_OUT_CONV1X1_2", ch * 2 * ch, ch, 2 * ch, ch, true);
        gated(name + "_TFA_CONV1D", ch * 9, ch, 9, ch * 9, true);
        gated(name + "_TFA_CONV1X1", 5 * ch, 5, ch, 5, true);
    };
    // The rows are picked by index, so the order of ftb matters: the first two go before the
    // encoder convolutions, the last two after them.
    block(ftb[0].name, ftb[0].ch, ftb[0].f);
    block(ftb[1].name, ftb[1].ch, ftb[1].f);
    // Encoder convolutions: [out][in][3][3].
    const int enc[][3] = {{1, 1, 8}, {2, 8, 12}, {3, 12, 16}, {4, 16, 20}};
    for (const auto &e : enc) {
        gated("ENCODER_C" + std::to_string(e[0]), e[2] * e[1] * 9, e[2], e[1] * 9, e[2] * 9, true);
    }
    // The one convolution without a gate, so it adds only _B1 and _K1.
    gated("ENCODER_C5", 10 * 20 * 9, 10, 20 * 9, 10 * 9, false);
    block(ftb[2].name, ftb[2].ch, ftb[2].f);
    block(ftb[3].name, ftb[3].ch, ftb[3].f);
    for (const char *gru : {"GRU1", "GRU2"}) {
        const std::string stem = std::string(gru) + "_RNN_GRU_CELL_";
        t.push_back({stem + "CANDIDATE_BIAS", 85, 0, 0});
        t.push_back({stem + "CANDIDATE_KERNEL", 85 * 170, 170, 85});
        t.push_back({stem + "GATES_BIAS", 170, 0, 0});
        t.push_back({stem + "GATES_KERNEL", 170 * 170, 170, 170});
    }
    return t;
}

// xorshift32: small, fixed and the same on every machine.
uint32_t Next(uint32_t &s)
{
    // Zero maps to itself, so the state must start nonzero; from there it never reaches zero.
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <header> <source>\n", argv[0]);
        return 2;
    }
    const std::vector<Table> tables = Tables();
    FILE *h = std::fopen(argv[1], "w");
    FILE *c = std::fopen(argv[2], "w");
    if (h == nullptr || c == nullptr) {
        std::fprintf(stderr, "cannot write the tables\n");
        return 1;
    }
    std::fprintf(h,
                 "// Generated at build time: the neural noise suppressor's weight tables.\n"
                 "#ifndef DODADA_VOICE_PROC_AINR_WEIGHTS_H\n#define DODADA_VOICE_PROC_AINR_WEIGHTS_H\n\n"
                 "#include \"dodada/export.h\"\n\nnamespace dodada::voice_proc {\n\n"
                 "constexpr int kAinrWeightTableCount = %zu;\n\n",
                 tables.size());
    // A const array at namespace scope has internal linkage by default; the extern declarations in
    // the included header make these definitions visible to other sources. The include path is
    // fixed, whatever header path was passed in.
    std::fprintf(c, "// Generated at build time from a fixed seed.\n#include \"voice_proc/ainr_weights.h\"\n\n"
                    "namespace dodada::voice_proc {\n");
    uint32_t state = 0x41494E52u;
    for (const Table &t : tables) {
        std::fprintf(h, "DODADA_API extern const float AUDIO_VOICE_VQE_AINR_%s[%d];\n", t.name.c_str(), t.count);
        std::fprintf(c, "\nconst float AUDIO_VOICE_VQE_AINR_%s[%d] = {", t.name.c_str(), t.count);
        // Fans of 180 and 144 give sqrt(6 / 324), about 0.136.
        const double bound = t.fanIn > 0 ? std::sqrt(6.0 / (t.fanIn + t.fanOut)) : 0.1;
        for (int i = 0; i < t.count; ++i) {
            // Dividing by 2^32 after adding a half keeps unit strictly between 0 and 1, so the
            // value stays strictly inside the bound.
            const double unit = (static_cast<double>(Next(state)) + 0.5) / 4294967296.0;
            // Nine significant digits are enough to restore a float exactly, and the exponent form
            // keeps the f suffix valid even for a whole number.
            std::fprintf(c, "%s%.8ef", i % 6 == 0 ? "\n    " : " ", (2.0 * unit - 1.0) * bound);
            if (i + 1 < t.count) {
                std::fputc(',', c);
            }
        }
        std::fprintf(c, "};\n");
    }
    std::fprintf(h, "\n}  // namespace dodada::voice_proc\n\n#endif\n");
    std::fprintf(c, "\n}  // namespace dodada::voice_proc\n");
    // Closing flushes what is still buffered, so a write that fails only here still gives a
    // failing exit status.
    const bool ok = std::fclose(h) == 0 && std::fclose(c) == 0;
    return ok ? 0 : 1;
}
