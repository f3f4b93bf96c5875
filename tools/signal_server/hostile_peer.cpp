// The hostile peer's feeding thread and its answer mutation.
#include "hostile_peer.h"

#include <chrono>

namespace signal_server {

HostilePeer::HostilePeer(SignalServer *server, HostileFeed *feed, std::function<int()> target, Options options)
    : server_(server), feed_(feed), target_(std::move(target)), options_(options)
{
}

HostilePeer::~HostilePeer()
{
    Stop();
}

void HostilePeer::SetLog(std::function<void(const std::string &)> log)
{
    log_ = std::move(log);
}

void HostilePeer::Start(const Scenario &scenario)
{
    if (thread_.joinable()) {
        return;
    }
    scenario_ = scenario;
    Scenario hostile = scenario;
    if (options_.mutateAnswers) {
        hostile.answerFilter = [this, previous = scenario.answerFilter](const std::string &type,
                                                                         const std::string &answer) {
            std::string text = previous ? previous(type, answer) : answer;
            // The join (a rejoin too) and the leave are answered for real.
            if (type == "JOIN_ROOM" || type == "EXIT_ROOM" || type == "BYE") {
                return text;
            }
            std::string what = "answer to " + type + ":";
            text = feed_->MutateAnswer(text, &what);
            answers_++;
            if (log_) {
                log_(what);
            }
            return text;
        };
    }
    server_->SetScenario(hostile);
    stop_.store(false);
    thread_ = std::thread([this] { Run(); });
}

void HostilePeer::Stop()
{
    if (!thread_.joinable()) {
        return;
    }
    stop_.store(true);
    thread_.join();
    server_->SetScenario(scenario_);
}

void HostilePeer::Run()
{
    const auto interval = std::chrono::milliseconds(options_.intervalMs);
    while (!stop_.load()) {
        const int conn = target_();
        if (conn == 0 || server_->Backlog(conn) >= options_.maxBacklog) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        const HostileMessage message = feed_->Next();
        if (log_) {
            log_(message.what);
        }
        for (int i = 0; i < message.copies; ++i) {
            server_->Push(conn, message.text, message.fragment);
        }
        messages_ += static_cast<uint64_t>(message.copies);
        overLimit_ += message.overLimit ? 1U : 0U;
        bytes_ += static_cast<uint64_t>(message.copies) * message.text.size();
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace signal_server
