// The network adaptation's FEC coding speed on 1200-byte units. SEC3
// (K = 20, M = 6 and K = 40, M = 12) encode and erasure decode against
// ISA-L's ec_encode_data with the same field (0x11D) and the same parity
// map (the SEC3 coefficients given to ec_init_tables); decoding loses M
// media units and ISA-L inverts the surviving rows per group, as a decoder
// must. SEC5Pack/SEC5Parse (send queue, SEI framing, receive queue) against
// cm256_encode/cm256_decode called directly on the same blocks. Each pair
// is "<case>/ours" against "<case>/ref".
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <isa-l/erasure_code.h>
}


#include "ratio_report.h"
#include "video_engine/netate/netate_cm256_include.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_fec.h"
#include "video_engine/netate/netate_packet_pool.h"
#include "video_engine/netate/netate_sec3_rs.h"

namespace {

using vme_v_netate::NetatePacketNode;
using vme_v_netate::VME_NetATE_PacketPool;

// Times two erasure codes, each through our functions and through a library on equal input. Units
// supplies seeded random rows for the SEC3 cases, and Sec3Matrix reads the coefficient matrix out
// of our encoder, so that ISA-L works on the same code. Sec5Setup supplies queued packets for the
// SEC5 cases, and Originals hands those same packets to cm256 without copying. Setup stays outside
// the timed loops, while whatever a pass must undo or refill for the next one runs inside them.
// The registrations at the end pair the functions by name for the ratio report.
constexpr uint32_t kLen = 1200;

// The rows of one FEC group with the pointer and length arrays the coders take. ptrs points into
// rows, so rows must not be resized after construction, and a copied Units would still point at
// the source's rows. Equal seeds give equal data, which lets the ISA-L encode case compare two
// separately built groups.
struct Units {
    std::vector<std::vector<uint8_t>> rows;  // K data then P parity
    std::vector<uint8_t *> ptrs;
    std::vector<uint32_t> lengths;

    Units(uint32_t k, uint32_t p, uint32_t seed)
    {
        std::mt19937 gen(seed);
        // Every row gets its final size before a pointer to it is taken. The parity rows start as
        // zeros; only the first k rows get random bytes.
        rows.assign(k + p, std::vector<uint8_t>(kLen));
        for (uint32_t i = 0; i < k; ++i) {
            for (uint8_t &b : rows[i]) {
                b = static_cast<uint8_t>(gen());
            }
        }
        for (auto &r : rows) {
            ptrs.push_back(r.data());
        }
        // Only media units have lengths: for k = 20 and p = 6 there are 26 rows and pointers but
        // 20 lengths.
        lengths.assign(k, kLen);
    }
};

// Row c, column s: the SEC3 coefficient of data unit s in parity c (the
// parity of a 1 in unit s alone).
std::vector<uint8_t> Sec3Matrix(uint32_t k, uint32_t p)
{
    // Stored row by row, k bytes each, with the identity on top and the parity rows below: for k =
    // 20 and p = 6 that is 26 * 20 = 520 bytes, parity starting at byte 400. The identity part
    // lets the decoder look up a surviving unit's row by its number, whether media or parity.
    std::vector<uint8_t> matrix(static_cast<size_t>(k + p) * k, 0);
    for (uint32_t i = 0; i < k; ++i) {
        matrix[i * k + i] = 1;
    }
    std::vector<uint8_t> unit(k, 0);
    std::vector<const uint8_t *> units(k);
    // One byte per unit is enough: with a 1 in unit s and zeros elsewhere, a parity byte is the
    // coefficient times 1 plus zeros, which is the coefficient itself.
    std::vector<uint32_t> lengths(k, 1);
    std::vector<uint8_t> parity(p);
    std::vector<uint8_t *> parityPtrs(p);
    for (uint32_t c = 0; c < p; ++c) {
        parityPtrs[c] = &parity[c];
    }
    for (uint32_t s = 0; s < k; ++s) {
        std::fill(unit.begin(), unit.end(), 0);
        unit[s] = 1;
        for (uint32_t i = 0; i < k; ++i) {
            units[i] = &unit[i];
        }
        (void)vme_v_netate::NetATE_Sec3Encode(units.data(), lengths.data(), k, p, 1, parityPtrs.data());
        // Each pass over s fills one column. For k = 20, the coefficient of unit 3 in parity 2
        // goes to (20 + 2) * 20 + 3 = 443.
        for (uint32_t c = 0; c < p; ++c) {
            matrix[(k + c) * k + s] = parity[c];
        }
    }
    return matrix;
}

void Sec3EncodeOurs(benchmark::State &state)
{
    const uint32_t k = static_cast<uint32_t>(state.range(0));
    const uint32_t p = static_cast<uint32_t>(state.range(1));
    Units u(k, p, 1);
    std::vector<const uint8_t *> data(u.ptrs.begin(), u.ptrs.begin() + k);
    for (auto _ : state) {
        (void)vme_v_netate::NetATE_Sec3Encode(data.data(), u.lengths.data(), k, p, kLen, u.ptrs.data() + k);
        benchmark::DoNotOptimize(u.rows[k][0]);
    }
    // Counts media bytes only, not parity: 20 * 1200 = 24000 bytes a pass for the smaller code.
    // The ISA-L side counts the same way.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k * kLen);
}

void Sec3EncodeIsal(benchmark::State &state)
{
    const uint32_t k = static_cast<uint32_t>(state.range(0));
    const uint32_t p = static_cast<uint32_t>(state.range(1));
    Units u(k, p, 1);
    const std::vector<uint8_t> matrix = Sec3Matrix(k, p);
    // ISA-L expands each coefficient into 32 bytes of lookup table, so 6 parities over 20 units
    // take 3840 bytes. Only the parity rows, from matrix[k * k] on, are expanded, and this happens
    // once, before the timing.
    std::vector<uint8_t> tables(32 * k * p);
    ec_init_tables(static_cast<int>(k), static_cast<int>(p), const_cast<uint8_t *>(&matrix[k * k]), tables.data());
    // Same parity map: ISA-L's parity equals ours.
    Units check(k, p, 1);
    std::vector<const uint8_t *> data(check.ptrs.begin(), check.ptrs.begin() + k);
    (void)vme_v_netate::NetATE_Sec3Encode(data.data(), check.lengths.data(), k, p, kLen, check.ptrs.data() + k);
    ec_encode_data(static_cast<int>(kLen), static_cast<int>(k), static_cast<int>(p), tables.data(), u.ptrs.data(),
                   u.ptrs.data() + k);
    // Both groups come from seed 1, so a difference can only lie in the parity. A mismatch ends
    // the case before the loop, since a ratio between two different codes would mean nothing.
    if (u.rows != check.rows) {
        state.SkipWithError("parity maps differ");
        return;
    }
    for (auto _ : state) {
        ec_encode_data(static_cast<int>(kLen), static_cast<int>(k), static_cast<int>(p), tables.data(), u.ptrs.data(),
                       u.ptrs.data() + k);
        benchmark::DoNotOptimize(u.rows[k][0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k * kLen);
}

// The first P media units lost.
void Sec3DecodeOurs(benchmark::State &state)
{
    const uint32_t k = static_cast<uint32_t>(state.range(0));
    const uint32_t p = static_cast<uint32_t>(state.range(1));
    Units u(k, p, 2);
    std::vector<const uint8_t *> data(u.ptrs.begin(), u.ptrs.begin() + k);
    (void)vme_v_netate::NetATE_Sec3Encode(data.data(), u.lengths.data(), k, p, kLen, u.ptrs.data() + k);
    const auto expect = u.rows;
    std::vector<uint8_t> erased(k + p, 0);
    // For K = 20 and M = 6 units 0 to 5 are flagged. The other 14 media units and the 6 parity
    // units are then just the K rows needed to solve for the loss.
    for (uint32_t i = 0; i < p; ++i) {
        erased[i] = 1;
    }
    // One row per lost unit, allocated here so that the loop does not time the allocation.
    std::vector<uint8_t> scratch(p * kLen);
    for (auto _ : state) {
        (void)vme_v_netate::NetATE_Sec3DecodeErasures(u.ptrs.data(), k, p, kLen, erased.data(), scratch.data());
        benchmark::DoNotOptimize(u.rows[0][0]);
    }
    if (u.rows != expect) {
        state.SkipWithError("wrong decode");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k * kLen);
}

void Sec3DecodeIsal(benchmark::State &state)
{
    const int k = static_cast<int>(state.range(0));
    const int p = static_cast<int>(state.range(1));
    Units u(static_cast<uint32_t>(k), static_cast<uint32_t>(p), 2);
    std::vector<const uint8_t *> data(u.ptrs.begin(), u.ptrs.begin() + k);
    (void)vme_v_netate::NetATE_Sec3Encode(data.data(), u.lengths.data(), static_cast<uint32_t>(k),
                                          static_cast<uint32_t>(p), kLen, u.ptrs.data() + k);
    const auto expect = u.rows;
    const std::vector<uint8_t> matrix = Sec3Matrix(static_cast<uint32_t>(k), static_cast<uint32_t>(p));
    std::vector<uint8_t *> sources;
    std::vector<int> rows;
    // The survivors are the K rows from p on: for 20 and 6, media 6 to 19 and parity 20 to 25.
    // sources and rows must keep the same order, since column j of the inverse applies to source
    // j.
    for (int i = p; i < k + p; ++i) {
        sources.push_back(u.ptrs[i]);
        rows.push_back(i);
    }
    // The lost rows themselves are the output; they do not overlap the sources, which start at row
    // p.
    std::vector<uint8_t *> outputs(u.ptrs.begin(), u.ptrs.begin() + p);
    std::vector<uint8_t> sub(k * k);
    std::vector<uint8_t> inverse(k * k);
    std::vector<uint8_t> decode(p * k);
    std::vector<uint8_t> tables(32 * k * p);
    for (auto _ : state) {
        // gf_invert_matrix destroys its input, so sub has to be copied afresh from matrix on every
        // pass.
        for (int r = 0; r < k; ++r) {
            std::memcpy(&sub[r * k], &matrix[rows[r] * k], k);
        }
        (void)gf_invert_matrix(sub.data(), inverse.data(), k);
        // The inverse has one row per media unit, in unit order. Only units 0 to p - 1 are lost,
        // so its first p rows are enough: 6 * 20 = 120 bytes for the smaller code.
        std::memcpy(decode.data(), inverse.data(), p * k);
        ec_init_tables(k, p, decode.data(), tables.data());
        ec_encode_data(static_cast<int>(kLen), k, p, tables.data(), sources.data(), outputs.data());
        benchmark::DoNotOptimize(u.rows[0][0]);
    }
    if (u.rows != expect) {
        state.SkipWithError("wrong decode");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k * kLen);
}

// A pool holding K media packets of kLen + 12 bytes with sequence numbers
// from 1000; the FEC object of the given side.
struct Sec5Setup {
    // The pool works on these nodes, so they must outlive it; the destructor's body destroys the
    // pool before the members go.
    std::vector<NetatePacketNode> block = std::vector<NetatePacketNode>(400);
    VME_NetATE_PacketPool *pool = nullptr;
    vme_v_netate::VMEVideoNATEErrCorrect fec;
    // The last media packet, or null when k is 0. Sec5PackOurs uses it to tell where the media
    // ends and the packets added by SEC5Pack begin.
    NetatePacketNode *last = nullptr;

    explicit Sec5Setup(uint32_t k)
    {
        (void)vme_v_netate::VME_NetATE_PacketPool_Create(400, block.data(), &pool);
        vme_v_netate::VME_V_NETATE_FEC_PARAMS_STRU params{};
        params.eProtectionType = vme_v_netate::VME_V_PROTECT_SEC5_NACK;
        params.eCodecType = 1;
        (void)fec.SetParams(&params);
        std::mt19937 gen(3);
        for (uint32_t i = 0; i < k; ++i) {
            NetatePacketNode *slot = nullptr;
            (void)vme_v_netate::VME_NetATE_PacketPool_GetEmptyPack(pool, &slot);
            // Start of an RTP header: version 2, payload type 96, sequence number at offset 2,
            // timestamp at offset 4. The packets share one timestamp, as those of one frame do.
            slot->data[0] = 0x80;
            slot->data[1] = 96;
            vme_v_netate::NetATE_Write16(slot->data + 2, static_cast<uint16_t>(1000 + i));
            vme_v_netate::NetATE_Write32(slot->data + 4, 9000);
            for (uint32_t b = 12; b < kLen + 12; ++b) {
                slot->data[b] = static_cast<uint8_t>(gen());
            }
            slot->data[12] = 0x41;
            slot->uiPkLen = kLen + 12;
            (void)vme_v_netate::VME_NetATE_PacketPool_PutUsed(pool, slot);
            last = slot;
        }
    }
    ~Sec5Setup()
    {
        NetatePacketNode *node = nullptr;
        while (vme_v_netate::VME_NetATE_PacketPool_TakeUsed(pool, &node) == 0) {
            vme_v_netate::VME_NetATE_PacketPool_Release(node);
        }
        vme_v_netate::VME_NetATE_PacketPool_Destroy(pool);
    }

    // The queued packets as the library's original blocks.
    void Originals(CM256::cm256_block *blocks) const
    {
        // Block points straight at the slot, header included, so the slots must stay in place
        // while the coder uses them. Index is the packet's place in the queue, and the caller's
        // array needs an entry for each queued packet.
        uint32_t i = 0;
        for (NetatePacketNode *node = pool->pUsedList->pFirst; node != nullptr; node = node->pNext, ++i) {
            blocks[i].Block = node->data;
            blocks[i].Index = static_cast<unsigned char>(i);
        }
    }

    // Unlinks and releases a used slot.
    void Remove(NetatePacketNode *node)
    {
        vme_v_netate::NetatePacketList *list = pool->pUsedList;
        (node->pPrev != nullptr ? node->pPrev->pNext : list->pFirst) = node->pNext;
        (node->pNext != nullptr ? node->pNext->pPrev : list->pLast) = node->pPrev;
        // By now each side has been relinked through the neighbour or, where there is none,
        // through the list's own end. Removing the only node therefore leaves both pFirst and
        // pLast null.
        --list->uiCount;
        node->pNext = nullptr;
        node->pPrev = nullptr;
        vme_v_netate::VME_NetATE_PacketPool_Release(node);
    }
};

constexpr uint32_t kSec5K = 20;
constexpr uint32_t kSec5M = 6;

void Sec5PackOurs(benchmark::State &state)
{
    Sec5Setup s(kSec5K);
    for (auto _ : state) {
        (void)s.fec.SEC5Pack(s.pool, s.last, kSec5K, kSec5M);
        benchmark::DoNotOptimize(s.pool->pUsedList->pLast->data[20]);
        // Takes the new FEC packets off again, from the back up to the last media packet, so that
        // each pass starts from the same 20 packets and the pool does not run out of slots. This
        // removal counts in our time.
        while (s.pool->pUsedList->pLast != s.last) {
            s.Remove(s.pool->pUsedList->pLast);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSec5K * (kLen + 12));
}

void Sec5PackCm256(benchmark::State &state)
{
    Sec5Setup s(kSec5K);
    CM256 coder;
    CM256::cm256_block blocks[kSec5K];
    s.Originals(blocks);
    // Room for 6 recovery blocks of 1212 bytes, 7272 in all, which cm256 writes back to back.
    std::vector<uint8_t> recovery(kSec5M * (kLen + 12));
    CM256::cm256_encoder_params params{static_cast<int>(kSec5K), static_cast<int>(kSec5M), static_cast<int>(kLen + 12)};
    for (auto _ : state) {
        (void)coder.cm256_encode(params, blocks, recovery.data());
        benchmark::DoNotOptimize(recovery[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSec5K * (kLen + 12));
}

// The first M media packets lost; every FEC packet received.
void Sec5ParseOurs(benchmark::State &state)
{
    Sec5Setup send(kSec5K);
    (void)send.fec.SEC5Pack(send.pool, send.last, kSec5K, kSec5M);
    Sec5Setup recv(0);
    uint16_t seq = 1000;
    uint32_t index = 0;
    // Replays the sender's queue by place: 0 to 5 are held back as lost, 6 to 19 are media and 20
    // to 25 are FEC.
    for (NetatePacketNode *n = send.pool->pUsedList->pFirst; n != nullptr; n = n->pNext, ++index) {
        if (n->bIsFec != 0) {
            // An FEC packet takes the last media packet's header and the next sequence number:
            // place 20 becomes 1020 and place 25 becomes 1025. The group is then one unbroken run
            // from 1000 to lastSeq.
            std::memcpy(n->data, send.last->data, 12);
            vme_v_netate::NetATE_Write16(n->data + 2, static_cast<uint16_t>(1000 + index));
        }
        if (index >= kSec5M) {
            (void)recv.fec.InputPacket(recv.pool, n->data, n->uiPkLen, 0, n->bIsFec);
        }
        seq = static_cast<uint16_t>(1000 + index);
    }
    const uint16_t lastSeq = seq;
    int32_t changed = 0;
    for (auto _ : state) {
        (void)recv.fec.SEC5Parse(recv.pool, 1000, lastSeq, kSec5K, kSec5M, &changed);
        benchmark::DoNotOptimize(recv.pool->pUsedList->pFirst->data[20]);
        // The rebuilt packets, 1000 to 1005, have the lowest sequence numbers and stand at the
        // front. Taking them off restores the loss for the next pass.
        for (uint32_t i = 0; i < kSec5M; ++i) {
            recv.Remove(recv.pool->pUsedList->pFirst);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSec5K * (kLen + 12));
}

void Sec5ParseCm256(benchmark::State &state)
{
    Sec5Setup s(kSec5K);
    CM256 coder;
    CM256::cm256_block blocks[kSec5K];
    s.Originals(blocks);
    const uint32_t size = kLen + 12;
    std::vector<uint8_t> recovery(kSec5M * size);
    CM256::cm256_encoder_params params{static_cast<int>(kSec5K), static_cast<int>(kSec5M), static_cast<int>(size)};
    (void)coder.cm256_encode(params, blocks, recovery.data());
    std::vector<uint8_t> work(kSec5M * size);
    for (auto _ : state) {
        // cm256_decode rebuilds in place: it overwrites the recovery data and sets each Index to
        // that of the original it recovered. Data and block entries must therefore be set anew on
        // every pass, and the copy counts in the reference's time.
        std::memcpy(work.data(), recovery.data(), work.size());
        for (uint32_t i = 0; i < kSec5M; ++i) {
            blocks[i].Block = work.data() + i * size;
            // Recovery block i has index K + i, here 20 to 25, by which the decoder tells it from
            // an original. Entries 6 to 19 keep pointing at the received packets.
            blocks[i].Index = static_cast<unsigned char>(kSec5K + i);
        }
        (void)coder.cm256_decode(params, blocks);
        benchmark::DoNotOptimize(work[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSec5K * size);
}

void Codes(benchmark::internal::Benchmark *b)
{
    // Read as range(0) = K and range(1) = M by the SEC3 functions; the SEC5 cases use the
    // constants above instead.
    b->Args({20, 6});
    b->Args({40, 12});
}

BENCHMARK(Sec3EncodeOurs)->Name("sec3_encode_isal/ours")->Apply(Codes);
BENCHMARK(Sec3EncodeIsal)->Name("sec3_encode_isal/ref")->Apply(Codes);
BENCHMARK(Sec3DecodeOurs)->Name("sec3_decode_isal/ours")->Apply(Codes);
BENCHMARK(Sec3DecodeIsal)->Name("sec3_decode_isal/ref")->Apply(Codes);
BENCHMARK(Sec5PackOurs)->Name("sec5_encode_cm256/ours");
BENCHMARK(Sec5PackCm256)->Name("sec5_encode_cm256/ref");
BENCHMARK(Sec5ParseOurs)->Name("sec5_decode_cm256/ours");
BENCHMARK(Sec5ParseCm256)->Name("sec5_decode_cm256/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
