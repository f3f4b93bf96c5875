// FEC coding speed. Sec3 (systematic Reed-Solomon, k = 24 symbols of 1200
// bytes, m = 2..12 parity) encode and decode against ISA-L (ec_encode_data,
// decode matrix by gf_invert_matrix) and Jerasure (Vandermonde coding
// matrix, jerasure_matrix_encode/_decode); the RERS window code (24 media
// per group, three groups per window after a key frame) against Jerasure
// with a Cauchy matrix of the same shape (72 data symbols). Decoding loses m
// media symbols of the group. Each pair is "<case>/ours" against
// "<case>/ref"; the reference library is named in the case.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <isa-l/erasure_code.h>
#include <jerasure.h>
#include <jerasure/cauchy.h>
#include <jerasure/reed_sol.h>
}

#include "ratio_report.h"
#include "vrtp/fec/rers_codec.h"
#include "vrtp/fec/sec3_rs.h"
#include "vrtp/interface/vrtp_interface.h"

namespace {

constexpr int kK = 24;
constexpr int kLen = 1200;

// Owns the symbols of one code group together with the pointer tables the C libraries expect. The
// pointers lead into the inner vectors, so those must not be resized, and a copied Buffers would
// still point into its source. Equal seeds give equal data, which lets both sides of a pair work
// on the same bytes.
struct Buffers {
    std::vector<std::vector<uint8_t>> data;
    std::vector<std::vector<uint8_t>> parity;
    std::vector<uint8_t *> dataPtr;
    std::vector<uint8_t *> parityPtr;

    Buffers(int k, int m, uint32_t seed)
    {
        std::mt19937 gen(seed);
        data.assign(k, std::vector<uint8_t>(kLen));
        // Parity starts zeroed and is filled by the encoder under test.
        parity.assign(m, std::vector<uint8_t>(kLen));
        for (auto &s : data) {
            for (auto &b : s) {
                b = static_cast<uint8_t>(gen());
            }
        }
        for (auto &s : data) {
            dataPtr.push_back(s.data());
        }
        for (auto &s : parity) {
            parityPtr.push_back(s.data());
        }
    }
};

// The argument m is the number of parity symbols, taken from Parity below. The pointer tables are
// built ahead of the loop, so an iteration is the Encode call alone.
void Sec3EncodeOurs(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    Buffers b(kK, m, 1);
    // Encode takes pointers to const data, which a table of uint8_t * does not convert to, so the
    // table is copied with the new type.
    std::vector<const uint8_t *> data(b.dataPtr.begin(), b.dataPtr.end());
    for (auto _ : state) {
        (void)vrtp::Sec3Rs::Encode(data.data(), kK, static_cast<uint32_t>(m), kLen, b.parityPtr.data());
        benchmark::DoNotOptimize(b.parity[0][0]);
    }
    // Counts media bytes and leaves parity out: 24 * 1200 = 28800 bytes per iteration for any m.
    // The reference counts the same way, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kK * kLen);
}

void Sec3EncodeIsal(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    Buffers b(kK, m, 1);
    // The generator matrix has kK + m rows of kK coefficients. Its top kK rows are the identity,
    // which keeps the data symbols unchanged in the code; the parity rows start at kK * kK = 576.
    std::vector<uint8_t> matrix((kK + m) * kK);
    // ISA-L expands each coefficient into 32 bytes of lookup table, so m = 12 needs 32 * 24 * 12 =
    // 9216 bytes.
    std::vector<uint8_t> tables(32 * kK * m);
    gf_gen_cauchy1_matrix(matrix.data(), kK + m, kK);
    // Only the parity rows are expanded, as the identity rows would merely copy data. This is done
    // once, ahead of the timing, because the matrix does not change between iterations.
    ec_init_tables(kK, m, &matrix[kK * kK], tables.data());
    for (auto _ : state) {
        ec_encode_data(kLen, kK, m, tables.data(), b.dataPtr.data(), b.parityPtr.data());
        benchmark::DoNotOptimize(b.parity[0][0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kK * kLen);
}

void Sec3EncodeJerasure(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    Buffers b(kK, m, 1);
    // The 8 is the field width in bits, so one byte is one field element. Jerasure allocates the
    // matrix with malloc, which is why it is released with free below.
    int *matrix = reed_sol_vandermonde_coding_matrix(kK, m, 8);
    std::vector<char *> coding;
    for (uint8_t *p : b.parityPtr) {
        // Jerasure takes char pointers. The casts refer to the same buffers, so its output lands
        // in b.parity.
        coding.push_back(reinterpret_cast<char *>(p));
    }
    std::vector<char *> dataChars;
    for (uint8_t *p : b.dataPtr) {
        dataChars.push_back(reinterpret_cast<char *>(p));
    }
    for (auto _ : state) {
        jerasure_matrix_encode(kK, m, 8, matrix, dataChars.data(), coding.data(), kLen);
        benchmark::DoNotOptimize(b.parity[0][0]);
    }
    free(matrix);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kK * kLen);
}

// Decoding: the first m data symbols lost (the most work: every one is
// rebuilt from all the others).
void Sec3DecodeOurs(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    Buffers b(kK, m, 2);
    std::vector<const uint8_t *> data(b.dataPtr.begin(), b.dataPtr.end());
    (void)vrtp::Sec3Rs::Encode(data.data(), kK, static_cast<uint32_t>(m), kLen, b.parityPtr.data());
    // Symbol 0 is among the lost ones for every m used here, so its original content serves as the
    // check after the loop.
    const std::vector<uint8_t> expect = b.data[0];
    std::vector<uint8_t *> symbols(b.dataPtr);
    // Data comes first and parity after it, and erased uses the same index. With m = 4 there are
    // 28 symbols: 0 to 23 data, 24 to 27 parity, and 0 to 3 marked lost.
    symbols.insert(symbols.end(), b.parityPtr.begin(), b.parityPtr.end());
    // A plain bool array is used because std::vector<bool> packs its bits and cannot supply a bool
    // pointer. The trailing parentheses set all flags to false.
    std::unique_ptr<bool[]> erased(new bool[kK + m]());
    for (int i = 0; i < m; ++i) {
        erased[i] = true;
    }
    // Lost symbols are rebuilt in place from survivors that stay as they are, so the same input
    // can be decoded again without a reset.
    for (auto _ : state) {
        (void)vrtp::Sec3Rs::DecodeErasures(symbols.data(), erased.get(), static_cast<uint32_t>(kK + m),
                                           static_cast<uint32_t>(m), kLen);
        benchmark::DoNotOptimize(b.data[0][0]);
    }
    if (b.data[0] != expect) {
        state.SkipWithError("wrong decode");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kK * kLen);
}

void Sec3DecodeIsal(benchmark::State &state)
{
    // Decodes by solving for the data: the generator rows of the kK survivors form a square
    // matrix, and its inverse maps the survivors back to the data symbols. The rows for the lost
    // symbols then serve as coefficients for an ordinary encode call.
    const int m = static_cast<int>(state.range(0));
    Buffers b(kK, m, 2);
    std::vector<uint8_t> matrix((kK + m) * kK);
    std::vector<uint8_t> tables(32 * kK * m);
    gf_gen_cauchy1_matrix(matrix.data(), kK + m, kK);
    ec_init_tables(kK, m, &matrix[kK * kK], tables.data());
    ec_encode_data(kLen, kK, m, tables.data(), b.dataPtr.data(), b.parityPtr.data());
    const std::vector<uint8_t> expect = b.data[0];
    // Survivors: data m..k-1, then all parity.
    std::vector<uint8_t *> sources;
    // rows[i] names the generator row that produced sources[i], so both lists must be filled in
    // the same order. For m = 2 they hold rows 2 to 23, then 24 and 25, which makes 24 in total.
    std::vector<int> rows;
    for (int i = m; i < kK; ++i) {
        sources.push_back(b.dataPtr[i]);
        rows.push_back(i);
    }
    for (int i = 0; i < m; ++i) {
        sources.push_back(b.parityPtr[i]);
        rows.push_back(kK + i);
    }
    // The results go straight into the lost data buffers. These do not overlap the sources, which
    // begin at data symbol m.
    std::vector<uint8_t *> outputs(b.dataPtr.begin(), b.dataPtr.begin() + m);
    std::vector<uint8_t> sub(kK * kK);
    std::vector<uint8_t> inverse(kK * kK);
    std::vector<uint8_t> decode(m * kK);
    std::vector<uint8_t> decodeTables(32 * kK * m);
    // The inversion and the table setup depend on which symbols were lost, so they belong to the
    // cost of a decode and stay inside the timed loop.
    for (auto _ : state) {
        for (int r = 0; r < kK; ++r) {
            std::memcpy(&sub[r * kK], &matrix[rows[r] * kK], kK);
        }
        (void)gf_invert_matrix(sub.data(), inverse.data(), kK);
        // Row i of the inverse expresses data symbol i through the survivors. The lost symbols are
        // 0 to m - 1, so the first m rows are enough.
        for (int i = 0; i < m; ++i) {
            std::memcpy(&decode[i * kK], &inverse[i * kK], kK);
        }
        ec_init_tables(kK, m, decode.data(), decodeTables.data());
        ec_encode_data(kLen, kK, m, decodeTables.data(), sources.data(), outputs.data());
        benchmark::DoNotOptimize(b.data[0][0]);
    }
    if (b.data[0] != expect) {
        state.SkipWithError("wrong decode");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kK * kLen);
}

void Sec3DecodeJerasure(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    Buffers b(kK, m, 2);
    int *matrix = reed_sol_vandermonde_coding_matrix(kK, m, 8);
    std::vector<char *> data;
    std::vector<char *> coding;
    for (uint8_t *p : b.dataPtr) {
        data.push_back(reinterpret_cast<char *>(p));
    }
    for (uint8_t *p : b.parityPtr) {
        coding.push_back(reinterpret_cast<char *>(p));
    }
    jerasure_matrix_encode(kK, m, 8, matrix, data.data(), coding.data(), kLen);
    const std::vector<uint8_t> expect = b.data[0];
    std::vector<int> erasures;
    for (int i = 0; i < m; ++i) {
        erasures.push_back(i);
    }
    // Jerasure reads the erasure list up to a -1, so the terminator is required. Ids below k mean
    // data symbols; parity would start at k.
    erasures.push_back(-1);
    // The 1 in the call tells Jerasure that the first coding row is all ones, which holds for this
    // Vandermonde matrix and allows a plain XOR for one of the lost symbols. The decoding matrix
    // is worked out anew in each call, so it is part of the time here too.
    for (auto _ : state) {
        (void)jerasure_matrix_decode(kK, m, 8, matrix, 1, erasures.data(), data.data(), coding.data(), kLen);
        benchmark::DoNotOptimize(b.data[0][0]);
    }
    free(matrix);
    if (b.data[0] != expect) {
        state.SkipWithError("wrong decode");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kK * kLen);
}

// ---- RERS window ----

constexpr int kWindow = 3;
constexpr int kGroups = 30;  // a whole number of windows: the stream repeats

// A repeating stream for one value of m: the media, the parity that belongs to it and the parity
// length reported by the encoder. The decoder benchmark replays it in a circle.
struct RersStream {
    std::vector<std::vector<std::vector<uint8_t>>> media;   // [group][column]
    std::vector<std::vector<std::vector<uint8_t>>> parity;  // of the second pass
    uint32_t coding = 0;
};

// Builds the stream for m once and caches it. References into a std::map stay valid when other
// entries are added, so callers may hold the result while streams for other m are created.
const RersStream &Stream(int m)
{
    static std::map<int, RersStream> streams;
    auto found = streams.find(m);
    if (found != streams.end()) {
        return found->second;
    }
    RersStream s;
    std::mt19937 gen(3);
    s.media.assign(kGroups, std::vector<std::vector<uint8_t>>(kK, std::vector<uint8_t>(kLen)));
    for (auto &g : s.media) {
        for (auto &c : g) {
            for (auto &b : c) {
                b = static_cast<uint8_t>(gen());
            }
        }
    }
    void *enc = vrtp::RersEncoderCreate();
    (void)vrtp::RersEncoderSetParams(enc, vrtp::kRersBaseParams);
    (void)vrtp::RersEncoderReset(enc, kWindow);
    // The buffers have room beyond kLen because the parity length is the encoder's to decide;
    // coding records it after the encoding, and the decoder is given that length.
    s.parity.assign(kGroups, std::vector<std::vector<uint8_t>>(m, std::vector<uint8_t>(1500)));
    // The encoder keeps its window from group to group. The first pass ends with the last groups
    // in the window, so in the second pass group 0 is coded as the successor of group 29. The
    // second pass overwrites the first one's parity, and the stream can then wrap around without a
    // reset.
    for (int pass = 0; pass < 2; ++pass) {
        for (int g = 0; g < kGroups; ++g) {
            vrtp::RersBlockCxt cxt[kK];
            for (int c = 0; c < kK; ++c) {
                cxt[c] = vrtp::RersBlockCxt{s.media[g][c].data(), kLen, 0};
            }
            std::vector<uint8_t *> out;
            for (auto &p : s.parity[g]) {
                out.push_back(p.data());
            }
            (void)vrtp::RersEncode(enc, vrtp::RersEcParams{kK, static_cast<uint8_t>(m), kLen, 0, 0, 0}, cxt,
                                   out.data());
        }
    }
    s.coding = vrtp::RersEncoderCodingLength(enc);
    (void)vrtp::RersEncoderDelete(enc);
    return streams.emplace(m, std::move(s)).first->second;
}

void RersEncodeOurs(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    const RersStream &s = Stream(m);
    // One encoder lives through the whole loop, so its window carries over and iterations continue
    // the stream instead of starting afresh.
    void *enc = vrtp::RersEncoderCreate();
    (void)vrtp::RersEncoderSetParams(enc, vrtp::kRersBaseParams);
    (void)vrtp::RersEncoderReset(enc, kWindow);
    std::vector<std::vector<uint8_t>> parity(m, std::vector<uint8_t>(1500));
    std::vector<uint8_t *> out;
    for (auto &p : parity) {
        out.push_back(p.data());
    }
    int g = 0;
    for (auto _ : state) {
        // The block descriptors are refilled in each iteration, since every call moves on to
        // another group; this small cost is included in the time.
        vrtp::RersBlockCxt cxt[kK];
        for (int c = 0; c < kK; ++c) {
            cxt[c] = vrtp::RersBlockCxt{s.media[g][c].data(), kLen, 0};
        }
        (void)vrtp::RersEncode(enc, vrtp::RersEcParams{kK, static_cast<uint8_t>(m), kLen, 0, 0, 0}, cxt,
                               out.data());
        g = (g + 1) % kGroups;
        benchmark::DoNotOptimize(parity[0][0]);
    }
    (void)vrtp::RersEncoderDelete(enc);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kK * kLen);
}

void RersEncodeJerasure(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    const int k = kWindow * kK;
    Buffers b(k, m, 4);
    // Stands in for the window with one block code over 3 * 24 = 72 data symbols. A Cauchy matrix
    // over 8-bit elements needs k + m to be at most 256; the largest case here is 72 + 12 = 84.
    int *matrix = cauchy_original_coding_matrix(k, m, 8);
    std::vector<char *> data;
    std::vector<char *> coding;
    for (uint8_t *p : b.dataPtr) {
        data.push_back(reinterpret_cast<char *>(p));
    }
    for (uint8_t *p : b.parityPtr) {
        coding.push_back(reinterpret_cast<char *>(p));
    }
    for (auto _ : state) {
        jerasure_matrix_encode(k, m, 8, matrix, data.data(), coding.data(), kLen);
        benchmark::DoNotOptimize(b.parity[0][0]);
    }
    free(matrix);
    // Counts one group of 24 symbols although 72 are read, because one encode by the window code
    // also takes in one new group. Counting all 72 would triple the reference's rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kK * kLen);
}

// Each group loses m media symbols and is solved by its own parity; the
// decoder pops it and moves on.
void RersDecodeOurs(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    const RersStream &s = Stream(m);
    // One decoder serves the warm pass and the timed loop, so the window filled by the first is
    // what the second solves against.
    void *dec = vrtp::RersDecoderCreate();
    (void)vrtp::RersDecoderSetParams(dec, vrtp::kRersBaseParams);
    (void)vrtp::RersDecoderReset(dec, kWindow);
    std::unique_ptr<vrtp::RersBlock[]> blocks(new vrtp::RersBlock[vrtp::kRersSections]);
    int g = 0;
    uint32_t wrong = 0;
    uint32_t rounds = 0;
    // warm: every media symbol arrives (the window fills with the right
    // symbols); afterwards the group's first m are lost.
    auto step = [&](bool warm, bool check) {
        // Slots 0 to 23 are media and parity follows from 24; with m at most 12, slot 35 is the
        // last one used. A present slot carries its own index in marks, and -1 means that nothing
        // arrived.
        vrtp::RersBlockCxt cxt[2 * kK] = {};
        int marks[2 * kK];
        for (int c = 0; c < 2 * kK; ++c) {
            marks[c] = -1;
        }
        // With m = 4 a timed step supplies columns 4 to 23 and leaves 0 to 3 marked as lost; a
        // warm step supplies all 24.
        for (int c = warm ? 0 : m; c < kK; ++c) {
            cxt[c] = vrtp::RersBlockCxt{s.media[g][c].data(), kLen, 0};
            marks[c] = c;
        }
        for (int j = 0; j < m; ++j) {
            // Parity symbols have the length the encoder reported, which is also passed in the
            // parameters, while media symbols keep kLen.
            cxt[kK + j] = vrtp::RersBlockCxt{s.parity[g][j].data(), s.coding, 0};
            marks[kK + j] = kK + j;
        }
        (void)vrtp::RersDecode(dec, vrtp::RersEcParams{kK, static_cast<uint8_t>(m),
                                                      static_cast<uint16_t>(s.coding), 0, 0, 0},
                               cxt, marks, 0, 0, vrtp::RersRedSN{});
        bool canRecover = true;
        uint16_t count = 0;
        (void)vrtp::RersDecoderPopDatatoBlock(dec, 0, blocks.get(), 9, canRecover, count, nullptr);
        // Exactly one group should come out, and its column 0, lost in each timed step, has to
        // match the source. The count is tested first, so the block is not compared unless one was
        // popped.
        if (check && (count != 1 || std::memcmp(blocks[0][0], s.media[g][0].data(), kLen) != 0)) {
            ++wrong;
        }
        (void)vrtp::RersDecoderTick(dec);
        // The stream position is shared by warm and timed steps. After 30 warm steps it is back at
        // 0, where the wrapped parity fits.
        g = (g + 1) % kGroups;
    };
    // One pass to fill the window as the encoder's second pass found it.
    for (int i = 0; i < kGroups; ++i) {
        step(true, false);
    }
    for (auto _ : state) {
        // Compares the output in the first 30 iterations, one round of the stream, so that the
        // memcmp does not weigh on the rest of a long run.
        step(false, rounds++ < kGroups);
    }
    (void)vrtp::RersDecoderDelete(dec);
    if (wrong != 0) {
        state.SkipWithError("wrong decode");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kK * kLen);
}

void RersDecodeJerasure(benchmark::State &state)
{
    // Mirrors the encode reference: the first m of 72 symbols are lost, and each is rebuilt from
    // the whole 72-symbol code.
    const int m = static_cast<int>(state.range(0));
    const int k = kWindow * kK;
    Buffers b(k, m, 5);
    int *matrix = cauchy_original_coding_matrix(k, m, 8);
    std::vector<char *> data;
    std::vector<char *> coding;
    for (uint8_t *p : b.dataPtr) {
        data.push_back(reinterpret_cast<char *>(p));
    }
    for (uint8_t *p : b.parityPtr) {
        coding.push_back(reinterpret_cast<char *>(p));
    }
    jerasure_matrix_encode(k, m, 8, matrix, data.data(), coding.data(), kLen);
    const std::vector<uint8_t> expect = b.data[0];
    std::vector<int> erasures;
    for (int i = 0; i < m; ++i) {
        erasures.push_back(i);
    }
    erasures.push_back(-1);
    // The flag is 0 here, unlike in the Vandermonde case, because the first row of the original
    // Cauchy matrix is not all ones.
    for (auto _ : state) {
        (void)jerasure_matrix_decode(k, m, 8, matrix, 0, erasures.data(), data.data(), coding.data(), kLen);
        benchmark::DoNotOptimize(b.data[0][0]);
    }
    free(matrix);
    if (b.data[0] != expect) {
        state.SkipWithError("wrong decode");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kK * kLen);
}

// Registers one run per parity count. The value reaches the benchmarks as state.range(0); the
// array sizes and index ranges above rely on m staying below kK.
void Parity(benchmark::internal::Benchmark *b)
{
    for (int m : {2, 4, 8, 12}) {
        b->Arg(m);
    }
}

// Sec3EncodeOurs and Sec3DecodeOurs are registered twice under different names, so that each
// reference library has its own partner with the same prefix.
BENCHMARK(Sec3EncodeOurs)->Name("sec3_encode_isal/ours")->Apply(Parity);
BENCHMARK(Sec3EncodeIsal)->Name("sec3_encode_isal/ref")->Apply(Parity);
BENCHMARK(Sec3EncodeOurs)->Name("sec3_encode_jerasure/ours")->Apply(Parity);
BENCHMARK(Sec3EncodeJerasure)->Name("sec3_encode_jerasure/ref")->Apply(Parity);
BENCHMARK(Sec3DecodeOurs)->Name("sec3_decode_isal/ours")->Apply(Parity);
BENCHMARK(Sec3DecodeIsal)->Name("sec3_decode_isal/ref")->Apply(Parity);
BENCHMARK(Sec3DecodeOurs)->Name("sec3_decode_jerasure/ours")->Apply(Parity);
BENCHMARK(Sec3DecodeJerasure)->Name("sec3_decode_jerasure/ref")->Apply(Parity);
BENCHMARK(RersEncodeOurs)->Name("rers_encode_jerasure/ours")->Apply(Parity);
BENCHMARK(RersEncodeJerasure)->Name("rers_encode_jerasure/ref")->Apply(Parity);
BENCHMARK(RersDecodeOurs)->Name("rers_decode_jerasure/ours")->Apply(Parity);
BENCHMARK(RersDecodeJerasure)->Name("rers_decode_jerasure/ref")->Apply(Parity);

}  // namespace

int main(int argc, char **argv)
{
    // The codecs are called directly, without creating a connection; Init runs once before any of
    // them, with logging off.
    VrtpInitParams params{nullptr, VRTP_LOG_NONE, nullptr, nullptr};
    VrtpConnection::Init(params);
    return dodada_bench::RunWithRatios(argc, argv);
}
