// ravo watch as a running process: the shared scenario of devices coming and
// going (cases/watch_scenario.json) through --control and --json, text
// lines, the ends by count, time and signal with status 0, a port that
// fails mid-watch (status 1 and the cause), usage errors, and the manual
// page and completions that name the command.
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run_tool.h"
#include "sim/bus_description.h"
#include "tests/client/watch_scenario.h"
#include "tests/common/temporary_directory.h"

namespace {

// Bounds one call of line(), not a whole test. A tool that hangs makes line() return none after
// two minutes, whereas Running::wait() has no limit of its own.
constexpr auto kLineWait = std::chrono::seconds(120);

// A program with its standard output read line by line as it goes.
class Running {
  public:
    // The new process gets the pipe as standard output and errPath as standard error, so a test
    // can follow events live and read the error text from the file. args[0] must be the path of
    // the program, since execv does not search PATH.
    explicit Running(const std::vector<std::string> &args, const std::string &errPath) {
        int ends[2];
        if (pipe(ends) != 0) return;
        std::vector<char *> argv;
        // argv borrows the strings in args, which stay alive until the child has called execv.
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ends[1], 1);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            close(ends[0]);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stream buffers
            // inherited from the test process, and 127 is the status a shell gives for a command
            // it could not find.
            _exit(127);
        }
        // While the parent held the write end open, read() would never report the end of output
        // after the child has ended.
        close(ends[1]);
        out_ = ends[0];
    }
    ~Running() {
        // A failed ASSERT returns from a test early, with its program still running. Once wait()
        // has collected the child, pid_ is -1 and nothing is killed here.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) close(out_);
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

    // The next line without its end; none when the program ended or took too long.
    std::optional<std::string> line() {
        // The deadline is fixed once per call, so output that trickles in without a line end
        // cannot extend the wait.
        const auto until = std::chrono::steady_clock::now() + kLineWait;
        for (;;) {
            // One read can bring several lines, so the buffer is searched before reading again.
            // After the chunk "a\nb\nc", two calls return "a" and "b" without a read, and "c"
            // stays until its line end arrives.
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd ready{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t got = read(out_, chunk, sizeof chunk);
            // The end of output gives none even when buffer_ holds an unfinished line, so a last
            // line without its line end is not reported.
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // Call this before wait(), which sets pid_ to -1, a value that kill() does not take as a
    // single process.
    void signal(int which) { kill(pid_, which); }
    // The exit status, -1 for a program ended by a signal.
    int wait() {
        int status = 0;
        // Blocks until the program ends. It also returns -1 when no child was started or an
        // earlier call has already collected it.
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    // Bytes read from the pipe but not yet returned by line().
    std::string buffer_;
};

// One request a line to a control socket.
class ControlClient {
  public:
    // Tries to connect once, without retrying, so the tests read lines from the watch first to
    // know that it is up.
    explicit ControlClient(const std::string &path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the copy leaves its last byte alone, so sun_path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~ControlClient() { close(fd_); }
    ControlClient(const ControlClient &) = delete;
    ControlClient &operator=(const ControlClient &) = delete;

    bool connected() const { return connected_; }
    // Sends one request and blocks until the answer's line end, so successive requests are handled
    // in order. A short write gives a null value, and an answer that is not JSON gives a discarded
    // value instead of an exception.
    nlohmann::json request(const nlohmann::json &request) {
        // dump() without an indent escapes line ends inside strings, which keeps a request on a
        // single line.
        const std::string line = request.dump() + "\n";
        if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return nullptr;
        std::string answer;
        char c = 0;
        while (read(fd_, &c, 1) == 1 && c != '\n') answer += c;
        return nlohmann::json::parse(answer, nullptr, false);
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// Every test works on its own copy of the example bus in its own directory, so changes to devices
// don't reach the example file or another test.
class ToolWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.empty());
        std::ifstream demo(RAVO_SOURCE_DIR "/examples/demo-bus.json");
        std::ofstream(bus_) << demo.rdbuf();
    }
    // Each start truncates err_, so Err() shows the errors of the latest watch only.
    std::unique_ptr<Running> Start(std::vector<std::string> args) {
        args.insert(args.begin(), RAVO_TOOL_PATH);
        return std::make_unique<Running>(args, err_);
    }
    // The text is complete only once the watch has ended, so the checks on its content follow
    // wait().
    std::string Err() const {
        std::ifstream in(err_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Must stay the first member: the paths below are initialised from it in the order of
    // declaration.
    testcommon::TemporaryDirectory workspace_{"ravo-watch-test"};
    const std::string directory_ = workspace_.path();
    const std::string bus_ = directory_ + "/bus.json";
    const std::string control_ = directory_ + "/bus.control";
    const std::string err_ = directory_ + "/err";
};

// Ascending by ROM, the order in which a pass lists devices. The tests pick from it by position:
// the entry at index 2 is the only one of family 0C.
const std::vector<std::string> kPresentAtStart = {
    "present 01ABCDEF012345C2 01 registration number only (TB-01A)",
    "present 06A1B2C3D4E5F63C 06 512-byte NVRAM (TB-06A)",
    "present 0C102030405060CD 0C 8192-byte NVRAM (TB-0CA)",
    "present 13665544332211CD 13 512-byte EPROM (TB-13A)",
    "present 1A0F1E2D3C4B5A1F 1A 512-byte NVRAM with counters (TB-1AA)",
};

// "kind rom description" of a JSON line, and the pass it came from.
struct Seen {
    std::string text;
    // Events with equal times are taken to come from the same pass.
    std::string time;
    std::string kind;
    std::string rom;
};

// The family must be the first two digits of the ROM, as 0C is for 0C102030405060CD. A line that
// is not JSON throws and so fails the test.
Seen SeenOf(const std::string &line) {
    const nlohmann::json event = nlohmann::json::parse(line);
    EXPECT_EQ(event["family"], event["rom"].get<std::string>().substr(0, 2)) << line;
    EXPECT_TRUE(event["alarm"].is_boolean()) << line;
    const std::string kind = event["event"], rom = event["rom"];
    return {kind + " " + rom + " " + event["description"].get<std::string>(), event["time"], kind, rom};
}

// The order of kinds within one pass: departures, then devices present or arrived, then cleared
// alarms, then any other kind.
int Rank(const std::string &kind) {
    return kind == "left" ? 0 : kind == "present" || kind == "arrived" ? 1 : kind == "alarm-cleared" ? 2 : 3;
}

// The tool's passes run on their own: the changes of one step can reach two
// of them, which may then share the step's events differently. Each step's
// events are held to the scenario as a whole, and the events of one pass
// (one time) to the order of a pass.
TEST_F(ToolWatchTest, ScenarioThroughTheControlSocketAsJsonLines) {
    const watchscenario::Scenario scenario = watchscenario::LoadScenario();
    trelsim::SaveBusDescription(scenario.startBus(), bus_);
    // The total becomes --count, so the watch ends by itself right after the last expected event,
    // and --timeout only bounds a run that falls short.
    std::size_t total = 0;
    for (const watchscenario::Step &step : scenario.steps) total += step.events.size();
    auto watch = Start({"--virtual", bus_, "--control", control_, "--json", "watch", "--alarm", "--interval", "5",
                        "--count", std::to_string(total), "--timeout", "600"});
    std::optional<ControlClient> control;
    int stepNumber = 0;
    for (const watchscenario::Step &step : scenario.steps) {
        ++stepNumber;
        ASSERT_TRUE(control || step.changes.empty()) << "the first step only watches";
        for (const watchscenario::Change &change : step.changes) {
            const watchscenario::Named &named = scenario.devices.at(change.name);
            // One name in the scenario can stand for several devices, and each gets its own
            // request. entries runs parallel to devices.
            for (std::size_t i = 0; i < named.devices.size(); ++i) {
                const std::string rom = trelsim::RomText(named.devices[i].deviceSpec.rom);
                using Kind = watchscenario::Change::Kind;
                const nlohmann::json request =
                    change.kind == Kind::Attach   ? nlohmann::json{{"op", "attach"}, {"device", named.entries[i]}}
                    : change.kind == Kind::Detach ? nlohmann::json{{"op", "detach"}, {"rom", rom}}
                                                  : nlohmann::json{{"op", "alarm"}, {"rom", rom}, {"on", change.kind == Kind::AlarmOn}};
                EXPECT_EQ(control->request(request).value("ok", false), true) << request.dump();
            }
        }
        std::vector<Seen> seen;
        for (std::size_t i = 0; i < step.events.size(); ++i) {
            const std::optional<std::string> line = watch->line();
            ASSERT_TRUE(line) << "step " << stepNumber << ": " << Err();
            seen.push_back(SeenOf(*line));
        }
        // Within a pass, each event must rank above the one before it, or have the same rank and a
        // higher ROM. The comparison is strict, so the same event twice in one pass fails. "left
        // 0C..." before "arrived 06..." is right, as rank 0 precedes rank 1 whatever the ROMs.
        for (std::size_t i = 1; i < seen.size(); ++i) {
            const Seen &a = seen[i - 1], &b = seen[i];
            if (a.time != b.time) continue;
            EXPECT_TRUE(Rank(a.kind) < Rank(b.kind) || (Rank(a.kind) == Rank(b.kind) && a.rom < b.rom))
                << "step " << stepNumber << ": " << a.text << " before " << b.text;
        }
        // Both sides are sorted because a step's changes may be split over two passes, which
        // alters the order of the lines but not the set of events.
        std::vector<std::string> texts, expected = step.events;
        for (const Seen &event : seen) texts.push_back(event.text);
        std::sort(texts.begin(), texts.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts, expected) << "step " << stepNumber;
        if (!control) {
            // The watch has listed the bus: its control socket is there, and
            // refuses a malformed request without changing the bus.
            control.emplace(control_);
            ASSERT_TRUE(control->connected());
            EXPECT_TRUE(control->request({{"op", "detach"}, {"rom", "01"}}).contains("error"));
        }
    }
    EXPECT_EQ(watch->wait(), 0) << Err();
    EXPECT_NE(access(control_.c_str(), F_OK), 0) << "the control socket goes with the watch";
}

TEST_F(ToolWatchTest, TextLinesEndAfterTheirCountOrTime) {
    // Five devices are present, so the first case stops partway through the first pass, the second
    // lists all five before its time is up, and the third counts only the devices its family
    // filter lets through.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } cases[] = {
        {{"--count", "3"}, {kPresentAtStart.begin(), kPresentAtStart.begin() + 3}},
        {{"--timeout", "0.3"}, kPresentAtStart},
        {{"--family", "0C", "--count", "1"}, {kPresentAtStart[2]}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--virtual", bus_, "watch", "--interval", "10"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 0) << c.args[0] << ": " << run.err;
        std::string expected;
        for (const std::string &line : c.lines) expected += line + "\n";
        EXPECT_EQ(run.out, expected) << c.args[0];
    }
}

// Watching until a signal comes, with passes back to back too.
TEST_F(ToolWatchTest, EndsCleanlyOnInterruptAndTermination) {
    const struct {
        int signal;
        const char *interval;
    } cases[] = {{SIGINT, "50"}, {SIGTERM, "0"}};
    for (const auto &c : cases) {
        auto watch = Start({"--virtual", bus_, "--control", control_, "watch", "--interval", c.interval});
        // Reading all five lines shows that the watch is running before the test connects to it
        // and signals it. The second round expects the same five, so the first round's attach must
        // not have been saved to bus.json.
        for (const std::string &present : kPresentAtStart) EXPECT_EQ(watch->line().value_or(""), present);
        ControlClient control(control_);
        // The request gives 14 digits of the ROM, and the arrival shows 16, with 4A as the added
        // last byte.
        EXPECT_EQ(control.request({{"op", "attach"}, {"device", {{"rom", "0C00000000BADD"}}}}).value("ok", false), true);
        EXPECT_EQ(watch->line().value_or(""), "arrived 0C00000000BADD4A 0C 8192-byte NVRAM (TB-0CA)");
        watch->signal(c.signal);
        EXPECT_EQ(watch->wait(), 0) << "signal " << c.signal << ": " << Err();
        EXPECT_EQ(Err(), "");
    }
}

// A port served by a trelsim that then ends: the watch ends with status 1
// and the cause, in JSON as one line after the events.
TEST_F(ToolWatchTest, APortThatFailsMidWatchEndsItWithTheCause) {
    const std::string socket = directory_ + "/port.sock";
    Running trelsim({RAVO_TRELSIM_PATH, "--bus", bus_, "--socket", socket}, directory_ + "/trelsim.err");
    // Both lines must arrive before the watch starts, so that it finds the port being served.
    ASSERT_EQ(trelsim.line().value_or(""), "socket " + socket);
    ASSERT_EQ(trelsim.line().value_or(""), "ready");
    auto watch = Start({"--device", socket, "--json", "watch"});
    // Taking every opening line first puts the failure in the middle of the watch instead of at
    // its start.
    for (std::size_t i = 0; i < kPresentAtStart.size(); ++i) ASSERT_TRUE(watch->line());
    trelsim.signal(SIGTERM);
    EXPECT_EQ(trelsim.wait(), 0);
    const std::optional<std::string> last = watch->line();
    ASSERT_TRUE(last);
    const nlohmann::json failure = nlohmann::json::parse(*last);
    EXPECT_EQ(failure["error"]["what"], "watching the bus");
    EXPECT_EQ(failure["error"]["kind"], "busError");
    EXPECT_EQ(watch->wait(), 1);
    // The cause goes to standard error as text too, besides the JSON line on standard output.
    EXPECT_EQ(Err(), "ravo: watching the bus failed: no adapter answered on " + socket +
                         ": is one plugged in, and is this its port?\n");
}

// Bad usage gives status 2, while a failure during the run, such as output that cannot be written,
// gives status 1.
TEST_F(ToolWatchTest, RefusesBadUsageAndOutputThatCannotBeWritten) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"watch", "--count", "0"}, {"watch", "--interval", "-1"}, {"watch", "--family", "ZZ"},
          {"watch", "--timeout", "0"}}) {
        std::vector<std::string> full = {"--virtual", bus_};
        full.insert(full.end(), args.begin(), args.end());
        EXPECT_EQ(RunTool(full).status, 2) << args[1];
    }
    const ToolRun stray = RunTool({"--control", control_, "watch"});
    EXPECT_EQ(stray.status, 2);
    EXPECT_EQ(stray.err, "ravo: --control needs --virtual\n");

    RunSetting closed;
    // The tool can print this message only if the failed write returns an error to it, instead of
    // SIGPIPE ending the process.
    closed.stdoutClosedPipe = true;
    const ToolRun run = RunTool({"--virtual", bus_, "watch"}, "", closed);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ravo: writing standard output failed: Broken pipe\n");
}

// The search is for bare words, so it holds whatever dashes or escapes each format puts before an
// option's name.
TEST_F(ToolWatchTest, ManualPageAndCompletionsNameIt) {
    ASSERT_EQ(RunTool({"--write-manual", directory_}).status, 0);
    for (const char *file : {"/ravo.1", "/ravo.bash", "/_ravo"}) {
        std::ifstream in(directory_ + file);
        std::stringstream text;
        text << in.rdbuf();
        for (const char *word : {"watch", "interval", "timeout"})
            EXPECT_NE(text.str().find(word), std::string::npos) << file << ": " << word;
    }
}

}  // namespace
