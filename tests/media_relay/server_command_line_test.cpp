// The command lines of the two test servers as programs: each bad argument
// is refused with a message naming it and exit status 2, --help prints the
// usage with status 0, and by default a server runs until SIGINT or SIGTERM
// (an input at its end does not stop it), while --stop-at-eof stops it
// when its input closes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
// Bounds each single wait, not a whole test; a wait that succeeds returns within about one kPoll
// of the event.
constexpr auto kWait = std::chrono::seconds(20);
constexpr auto kPoll = std::chrono::milliseconds(10);

// A started program: its input a pipe held here (or /dev/null), its output
// and errors in files.
struct Program {
    // Stays -1 when the program could not be started, which the tests check before they use it.
    pid_t pid = -1;
    // The write end of the pipe, or -1 when there is none. A test that closes it early must set it
    // back to -1, because Finish closes whatever is still held here.
    int input = -1;
    std::string out;
    std::string err;
};

// args[0] must be a path, since posix_spawn does not search PATH; the child inherits the
// environment. The output files have fixed names and are truncated, so each program needs a
// directory of its own, which must last until the files have been read.
Program Start(const dodada_test::TempDir &dir, const std::vector<std::string> &args, bool pipeInput)
{
    Program p;
    p.out = dir.Join("out.txt");
    p.err = dir.Join("err.txt");
    int fds[2] = {-1, -1};
    // Close-on-exec keeps the child from inheriting the write end. If it held a copy, closing ours
    // would never bring its input to an end. The dup2 action below gives the child a standard
    // input without that flag.
    if (pipeInput && pipe2(fds, O_CLOEXEC) != 0) {
        return p;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeInput) {
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> argv;
    for (const std::string &a : args) {
        // posix_spawn wants pointers to non-const char; they point into args, which outlives the
        // call.
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    if (posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        p.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pipeInput) {
        (void)close(fds[0]);
        // Only the write end stays open here, so the test alone decides when the program's input
        // ends.
        p.input = fds[1];
    }
    return p;
}

// The exit status, or -1 when the program did not exit by itself within the
// wait (it is killed then) or was ended by a signal.
int Finish(Program *p)
{
    const auto deadline = Clock::now() + kWait;
    int status = 0;
    // With WNOHANG, waitpid gives 0 as long as the child runs. The input is closed only after this
    // loop, so a program that stops at the end of its input must have had it closed by the test
    // beforehand, or the wait runs out.
    while (waitpid(p->pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            (void)kill(p->pid, SIGKILL);
            (void)waitpid(p->pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(kPoll);
    }
    if (p->input >= 0) {
        (void)close(p->input);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (bounded) until the program's output holds text; the line it is on.
std::string WaitForLine(const Program &p, const std::string &text)
{
    const auto deadline = Clock::now() + kWait;
    while (Clock::now() < deadline) {
        const std::string all = dodada_test::ReadFileText(p.out);
        const size_t at = all.find(text);
        // The newline after the text is awaited too, because the file may be read while a line is
        // half written; otherwise a port number could come back cut short.
        const size_t end = at == std::string::npos ? at : all.find('\n', at);
        if (end != std::string::npos) {
            const size_t begin = all.rfind('\n', at);
            // Cuts out the line without its newline. In "x\nlistening 5\n" the text "listening" is
            // at 2, the newline before it at 1 and the one after it at 13, which gives 11
            // characters from index 2.
            return all.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
        }
        std::this_thread::sleep_for(kPoll);
    }
    // Empty means that the time ran out; a found line contains the text and so cannot be empty for
    // the texts searched here.
    return std::string();
}

bool Alive(const Program &p)
{
    int status = 0;
    // 0 means a child that is still running; one that has ended is reaped by this very call, which
    // then gives its pid.
    return waitpid(p.pid, &status, WNOHANG) == 0;
}

// Shows that something listens on the loopback port. The kernel completes the connection from the
// listen queue, so success does not prove that the server has accepted it or speaks its protocol.
bool Connects(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    (void)close(fd);
    return ok;
}

struct BadArgument {
    std::vector<std::string> args;
    // Searched for as a part of the error output, so an entry may give the whole message or only
    // its beginning.
    std::string named;  // what the message must name
};

// Each case runs in a fresh directory with /dev/null as input. A program that fails to start ends
// this function and skips the remaining cases, whereas a failed EXPECT lets them go on.
void ExpectRefused(const std::string &program, const std::vector<BadArgument> &cases)
{
    for (const BadArgument &c : cases) {
        dodada_test::TempDir dir("dodada-cli");
        std::vector<std::string> args = {program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const std::string &a : c.args) {
            line += " " + a;
        }
        SCOPED_TRACE(line);
        Program p = Start(dir, args, false);
        ASSERT_GT(p.pid, 0);
        EXPECT_EQ(Finish(&p), 2);
        const std::string err = dodada_test::ReadFileText(p.err);
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        // A refused command line must not get as far as announcing a listening server.
        EXPECT_EQ(dodada_test::ReadFileText(p.out).find("listening"), std::string::npos);
    }
}

TEST(ServerCommandLine, SignalServerRefusesEachBadArgumentByName)
{
    ExpectRefused(SIGNAL_SERVER_PROGRAM,
                  {
                      {{"--port", "abc"}, "--port abc: not a whole number"},
                      {{"--port", "99999"}, "--port 99999: out of range"},
                      {{"--port", "-5"}, "--port -5: not a whole number"},
                      {{"--port", ""}, "--port : not a whole number"},
                      {{"--port=70000"}, "--port 70000: out of range"},
                      {{"--port"}, "--port needs a value"},
                      {{"--jitter", "-1"}, "--jitter -1"},
                      {{"--jitter", "10ms"}, "--jitter 10ms"},
                      {{"--loss", "101"}, "--loss 101: out of range"},
                      {{"--loss", "five"}, "--loss five: not a number"},
                      {{"--answer-delay", "1e3"}, "--answer-delay 1e3"},
                      {{"--seed", "18446744073709551616"}, "--seed 18446744073709551616: out of range"},
                      {{"--public-ip", "notanip"}, "--public-ip notanip: not an IPv4 address"},
                      {{"--private-ip", "127.0.0.256"}, "--private-ip 127.0.0.256"},
                      {{"--video-size", "0x0"}, "--video-size 0x0: not a size"},
                      {{"--video-size", "640"}, "--video-size 640"},
                      {{"--cap-up", "bob"}, "--cap-up bob: not USER:KBPS"},
                      {{"--cap-up", ":300"}, "--cap-up :300"},
                      {{"--cap-up", "bob:0"}, "--cap-up bob:0"},
                      {{"--hostile", "x"}, "--hostile x"},
                      {{"--tls=yes"}, "--tls takes no value"},
                      {{"--cert", "/nonexistent/cert.pem", "--key", "/nonexistent/key.pem"}, "/nonexistent/cert.pem"},
                      {{"--cert", "/nonexistent/cert.pem"}, "needs --key"},
                      {{"--bogus"}, "unknown option --bogus"},
                      {{"8080"}, "unexpected argument \"8080\""},
                      // A good option before the bad one changes nothing.
                      {{"--port", "0", "--drop-video", "--jitter", "x"}, "--jitter x"},
                  });
}

// The relay has its own set of options: --port, which the signalling server takes, is unknown
// here.
TEST(ServerCommandLine, MediaRelayRefusesEachBadArgumentByName)
{
    ExpectRefused(MEDIA_RELAY_PROGRAM, {
                                           {{"--port", "5000"}, "unknown option --port"},
                                           {{"--stop-at-eof=1"}, "--stop-at-eof takes no value"},
                                           {{"quit"}, "unexpected argument \"quit\""},
                                       });
}

TEST(ServerCommandLine, HelpPrintsTheUsageWithStatusZero)
{
    for (const std::string program : {SIGNAL_SERVER_PROGRAM, MEDIA_RELAY_PROGRAM}) {
        for (const std::string help : {"--help", "-h"}) {
            SCOPED_TRACE(program + " " + help);
            dodada_test::TempDir dir("dodada-cli");
            Program p = Start(dir, {program, help}, false);
            ASSERT_GT(p.pid, 0);
            EXPECT_EQ(Finish(&p), 0);
            const std::string out = dodada_test::ReadFileText(p.out);
            // rfind with position 0 can match only at the start, so the usage must be the very
            // first output.
            EXPECT_EQ(out.rfind("usage: ", 0), 0U) << out;
            EXPECT_NE(out.find("--stop-at-eof"), std::string::npos) << out;
            EXPECT_NE(out.find("SIGINT or SIGTERM"), std::string::npos) << out;
            // Nothing was started.
            EXPECT_EQ(out.find("\nmedia_relay listening"), std::string::npos) << out;
            // The leading newline limits the match to a line that starts with these words, so the
            // same words in the middle of a usage line do not count.
            EXPECT_EQ(out.find("\nlistening on"), std::string::npos) << out;
            EXPECT_EQ(dodada_test::ReadFileText(p.err), "");
        }
    }
    // The loop above checks what both programs share; this part looks for options of the
    // signalling server alone.
    dodada_test::TempDir dir("dodada-cli");
    Program p = Start(dir, {SIGNAL_SERVER_PROGRAM, "--help"}, false);
    ASSERT_EQ(Finish(&p), 0);
    const std::string out = dodada_test::ReadFileText(p.out);
    for (const char *option : {"--port N", "--jitter MS", "--cap-up USER:KBPS", "--public-ip ADDR", "--tls"}) {
        EXPECT_NE(out.find(option), std::string::npos) << option;
    }
}

// With its input at its end from the start (as "server &" in a script or
// "< /dev/null" give it), the signalling server serves until SIGTERM.
TEST(ServerCommandLine, SignalServerRunsUntilSigtermByDefault)
{
    for (const int stop : {SIGTERM, SIGINT}) {
        dodada_test::TempDir dir("dodada-cli");
        Program p = Start(dir, {SIGNAL_SERVER_PROGRAM}, false);
        ASSERT_GT(p.pid, 0);
        const std::string listening = WaitForLine(p, "listening on ws://127.0.0.1:");
        ASSERT_FALSE(listening.empty()) << dodada_test::ReadFileText(p.err);
        EXPECT_NE(WaitForLine(p, "stops at SIGINT or SIGTERM"), "");
        const uint16_t port = static_cast<uint16_t>(std::atoi(listening.substr(listening.rfind(':') + 1).c_str()));
        EXPECT_TRUE(Connects(port));
        EXPECT_TRUE(Alive(p));
        ASSERT_EQ(kill(p.pid, stop), 0);
        // Status 0 requires the server to handle the signal and exit by itself; if the signal's
        // default action ended it, Finish would give -1.
        EXPECT_EQ(Finish(&p), 0);
        const std::string out = dodada_test::ReadFileText(p.out);
        EXPECT_NE(out.find(stop == SIGTERM ? "stopping (SIGTERM)" : "stopping (SIGINT)"), std::string::npos) << out;
        // The summary at the end is printed after a signal too.
        EXPECT_NE(out.find("frames received: "), std::string::npos) << out;
    }
}

TEST(ServerCommandLine, SignalServerWithStopAtEofStopsWhenItsInputCloses)
{
    dodada_test::TempDir dir("dodada-cli");
    Program p = Start(dir, {SIGNAL_SERVER_PROGRAM, "--stop-at-eof", "--port", "0"}, true);
    ASSERT_GT(p.pid, 0);
    // Waiting for this line first shows that the server was up while its input was still open, so
    // the stop that follows can be put down to the close.
    ASSERT_NE(WaitForLine(p, "stops when its standard input closes"), "") << dodada_test::ReadFileText(p.err);
    (void)close(p.input);
    // Keeps Finish from closing the same descriptor number a second time.
    p.input = -1;
    EXPECT_EQ(Finish(&p), 0);
    EXPECT_NE(dodada_test::ReadFileText(p.out).find("stopping (the end of the input)"), std::string::npos);
}

// The relay answers its commands; at the end of its input it goes on until
// SIGTERM, or with --stop-at-eof it stops there.
TEST(ServerCommandLine, MediaRelayStopsAtEofOnlyWhenAsked)
{
    for (const bool stopAtEof : {false, true}) {
        SCOPED_TRACE(stopAtEof ? "--stop-at-eof" : "default");
        dodada_test::TempDir dir("dodada-cli");
        std::vector<std::string> args = {MEDIA_RELAY_PROGRAM};
        if (stopAtEof) {
            args.emplace_back("--stop-at-eof");
        }
        Program p = Start(dir, args, true);
        ASSERT_GT(p.pid, 0);
        ASSERT_NE(WaitForLine(p, "media_relay listening 127.0.0.1:"), "") << dodada_test::ReadFileText(p.err);
        const std::string command = "no-such-command\n";
        // Bytes already in the pipe survive the close of the write end, so the relay can still
        // read the command before it meets the end of its input.
        ASSERT_EQ(write(p.input, command.data(), command.size()), static_cast<ssize_t>(command.size()));
        (void)close(p.input);
        p.input = -1;
        if (!stopAtEof) {
            // The signal is sent only after the relay has reported the end of its input; sent
            // sooner, it could stop the relay before that point and prove nothing about the
            // default.
            ASSERT_NE(WaitForLine(p, "input ended: relaying until SIGINT or SIGTERM"), "");
            EXPECT_TRUE(Alive(p));
            ASSERT_EQ(kill(p.pid, SIGTERM), 0);
        }
        EXPECT_EQ(Finish(&p), 0);
        const std::string out = dodada_test::ReadFileText(p.out);
        // The command got its answer (a refusal) before the end.
        const size_t listening = out.find('\n');
        // listening is the index of the first newline, so a size above listening + 1 means that
        // something was printed after the first line.
        EXPECT_GT(out.size(), listening + 1) << out;
        // Checks both directions: the line must appear by default and must be absent with
        // --stop-at-eof.
        EXPECT_EQ(out.find("input ended") != std::string::npos, !stopAtEof) << out;
    }
}

}  // namespace
