/*
 * Turns received packets into bandwidth reports for the connection. IncomingPacket, on the receive
 * thread, parses the RTP header and feeds the main or the auxiliary receiver. Process, on the
 * process thread, asks both whether a period has closed, merges the closed ones in
 * GetSummaryNetSTate and acts on the result according to the configured type. The callback hears
 * of an estimate only when it differs from the one last reported. The two threads meet in
 * m_dataChannelStarted, which goes to true with the first auxiliary packet and stays there.
 */
#include "vrtp/rate/bandwidth_estimator.h"

#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

VrtpRtpParams ParserParams(uint8_t extId)
{
    VrtpRtpParams params{};
    params.enableBwe = 1;
    params.bweId = extId;
    return params;
}

NetRecvStateForRl RlRecord(const RecvNetState &state)
{
    NetRecvStateForRl record{};
    record.sendBR = state.sendBR;
    record.recvBR = state.recvBR;
    record.lostRate = state.lostRate;
    record.jitter4RL = state.jitter4RL;
    record.rtt4RL = state.rtt4RL;
    return record;
}

}  // namespace

BandwidthEstimator::BandwidthEstimator(uint32_t connectionId)
    : m_id{connectionId, VRTP_ID_UNSET},
      m_main(std::make_unique<ReceiverEstimator>(connectionId)),
      m_aux(std::make_unique<ReceiverEstimator>(connectionId)),
      m_controller(std::make_unique<SenderEstimator>(connectionId)),
      m_parser(m_id)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_id, "enter connection %u", connectionId);
    m_aux->SetDataChannel(true);
}

int32_t BandwidthEstimator::RegisterBWEChangedCallback(BweChangedCallback *callback)
{
    m_callback = callback;
    return 0;
}

int32_t BandwidthEstimator::SetParams(const VrtpBweParams &params)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_id, "curBw %u, minBw %u, maxBw %u, type %d, extId %u", params.curBw, params.minBw,
                  params.maxBw, static_cast<int32_t>(params.type), params.extId);
    m_controller->SetSendBitrate(static_cast<int32_t>(params.curBw), static_cast<int32_t>(params.minBw),
                                 static_cast<int32_t>(params.maxBw));
    // The estimate starts at the configured rate. Setting m_lastReported back to 0 makes the next
    // merged period report its estimate even when the value equals the one reported before this
    // call.
    m_estimate = params.curBw;
    m_curBw = params.curBw;
    m_lastReported = 0;
    m_type = params.type;
    m_extId = static_cast<uint8_t>(params.extId);
    m_parser.SetRtpParams(ParserParams(m_extId));
    return 0;
}

int32_t BandwidthEstimator::IncomingPacket(VrtpPacketInfo &info, uint8_t extId, uint64_t arrivalMs, bool auxiliary)
{
    // The parser is set up again only when the id differs from the one it holds or the extension
    // is still off, so a steady stream pays for this once.
    const uint8_t id = extId != 0 ? extId : m_extId;
    if (id != m_parser.GetBweExtId() || !m_parser.IsEnableBweExt()) {
        m_parser.SetRtpParams(ParserParams(id));
    }
    RTPHeader header;
    ResetRtpHeader(header);
    if (info.data == nullptr || m_parser.ParseRtpHeader(info.data, info.length, header) != 0) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_id, "ParseRtpHeader failed.");
        return -1;
    }
    if (auxiliary) {
        // Set only after the header has parsed, so a malformed auxiliary datagram cannot start the
        // auxiliary measurement in Process.
        m_dataChannelStarted = true;
        m_aux->IncomingPacket(static_cast<uint32_t>(arrivalMs), header);
    } else {
        m_main->IncomingPacket(static_cast<uint32_t>(arrivalMs), header);
    }
    return 0;
}

// Starts from an all-zero state, which reads as NET_STATE_NORMAL, and fills it from the receivers
// whose period closed. With both closed the two are merged; with one closed that one is the base.
void BandwidthEstimator::GetSummaryNetSTate(bool mainClosed, bool auxClosed, RecvNetState &state, uint64_t nowMs)
{
    state = RecvNetState{};
    if (mainClosed) {
        m_main->GetCurrentNetState(state);
    }
    if (auxClosed) {
        RecvNetState aux{};
        m_aux->GetCurrentNetState(aux);
        m_lastAuxState = aux;
        if (mainClosed) {
            AddNetState(state, aux);
        } else {
            state = aux;
        }
    } else if (mainClosed && m_dataChannelStarted) {
        // The auxiliary stream closed no period this time, so its last figures stand in for the
        // rates and delays. The verdict stays the main stream's own, because the old auxiliary
        // verdict was already handed on when its period closed.
        const int32_t netState = state.netState;
        const uint8_t delayRising = state.delayRising;
        AddNetState(state, m_lastAuxState);
        state.netState = netState;
        state.delayRising = delayRising;
    }
    // Of the defined states, 10, 15 and 20 come in here. After a reduction passed at 10000 ms, one
    // at 11500 ms is turned into a normal state, while one at 12000 ms passes. The measured rates
    // and delays stay in the state either way.
    if (state.netState >= 6) {
        const auto now = static_cast<int64_t>(nowMs);
        // The first reduction passes at once: the estimator is made well
        // before the media start, and a start-up queue's reduction held
        // back then also held the receiver's rules (it judges the reduction
        // it decided as made) until the queue had grown for seconds more.
        if (!m_reducedOnce || now - m_lastReduction >= kReduceGapMs) {
            m_reducedOnce = true;
            m_lastReduction = now;
        } else {
            state.netState = NET_STATE_NORMAL;
            state.stateType = NET_STATE_TYPE_NONE;
        }
    }
}

void BandwidthEstimator::SendNetStateForRL(const RecvNetState &state)
{
    NetRecvStateForRl record = RlRecord(state);
    if (m_callback != nullptr) {
        m_callback->OnRlBweParamPrepared(record);
    }
}

void BandwidthEstimator::Process(uint64_t nowMs)
{
    const auto now = static_cast<int64_t>(nowMs);
    // A negative m_lastStepMs means no step has run yet. The restart has to come before
    // ProcessNetState below, or the stalled time would be closed as an ordinary period.
    if (m_lastStepMs >= 0 && now - m_lastStepMs > kStallMs) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_id, "no step for %d ms: the receiver itself stalled, its measurement restarts",
                      static_cast<int32_t>(now - m_lastStepMs));
        m_main->RestartAfterOwnStall();
        m_aux->RestartAfterOwnStall();
    }
    m_lastStepMs = now;
    // The controller runs on this thread only: it learns here that the
    // auxiliary stream started, before its next estimate.
    const bool dataChannelStarted = m_dataChannelStarted;
    if (dataChannelStarted != m_controller->DataChannelStarted()) {
        m_controller->SetDataChannelStarted(dataChannelStarted);
    }
    const bool mainClosed = m_main->ProcessNetState();
    const bool auxClosed = dataChannelStarted && m_aux->ProcessNetState();
    if (!mainClosed && !auxClosed) {
        return;
    }
    RecvNetState summary{};
    GetSummaryNetSTate(mainClosed, auxClosed, summary, nowMs);
    // These types leave before the estimate is touched, so m_estimate and the figures for
    // GetRecvStatistics keep their earlier values.
    if (m_type == 1 || m_type == 2) {
        SendNetStateForRL(summary);
        return;
    }
    if (m_type == kTypeController) {
        m_controller->EstimateBandWidth(summary);
        m_estimate = m_controller->GetCurBitrate();
    } else {
        m_estimate = m_curBw;
    }
    m_netState = summary.netState;
    m_lostRate = summary.lostRate;
    m_longTermLostRate = summary.longTermLostRate;
    m_aveDelay = summary.aveDelay;
    m_jitter = summary.jitter;
    m_recvBR = summary.recvBR;
    if (m_estimate != m_lastReported) {
        if (m_callback != nullptr) {
            m_callback->OnReceivedTMMBRChanged(m_estimate);
        }
        if (!m_dataChannelStarted) {
            m_main->SetCurrentBitRate(m_estimate);
        }
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_id, "BWE TMMBR CHANGE: %u to %u", m_lastReported, m_estimate);
        m_lastReported = m_estimate;
    }
}

// The figures are those of the last merged period, not of this moment; they are zero until one was
// merged. With both streams running, recvBitrate is the sum of the two.
void BandwidthEstimator::GetRecvStatistics(VrtpConnectionRecvStatistic &stat) const
{
    stat.recvBitrate = m_recvBR;
    stat.estimatedBandwidth = m_estimate;
    stat.netState = m_netState;
    stat.lostRate = m_lostRate;
    stat.longTermLost = m_longTermLostRate;
    stat.aveDelay = m_aveDelay;
    stat.netJitter = m_jitter;
}

}  // namespace vrtp
