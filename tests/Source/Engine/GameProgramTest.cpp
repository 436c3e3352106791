// The game as the player starts it: the program itself, run from the repository root under the
// test's X server, opens its full-screen window and runs its frames for 15 s, with its sound on
// the machine's sound system (on a machine without a sound card, silently: the engine's own
// pacing); asked to close by the window manager's close message, it ends with exit code 0, and its
// sound start-up reported nothing. The program is run as this build made it, so under
// AddressSanitizer the exit code also says that the leak check at exit found nothing; it runs with
// the OpenGL driver's settings a player has (the driver's threads and its shader cache), not with
// those the sanitizer runs of the tests set.
//
// A game file that cannot be read (a scene or object file that is not JSON) ends the program
// cleanly: the message naming the file, the engine's shutdown, exit code 2; never an abort. It runs
// from a copy of the working folder whose files are links to the real ones, but for the broken one.
//
// Asked to end by a signal while it plays (a kill, Ctrl+C), the program ends as after its Quit, its
// last 20 ms written silent, and then by that same signal, as whoever sent it expects to see. Its
// sound goes to a file through ALSA's file plug-in over the null device (SoundProject/README.md,
// "Testing notes"), which the engine writes at the pace of real time; the signal comes while the
// splash screen's jingle sounds (before, the last 20 ms written held it at -29 dBFS).
#include "Engine/EndSignals.h"
#include "GameFolder.h"
#include "support/DefaultEndSignals.h"
#include "X11CloseRequest.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Generous: a sanitizer build starts slowly on a busy machine.
constexpr std::chrono::seconds kPatience{120};
constexpr std::chrono::milliseconds kPollInterval{50};

// The title the frame loop gives the window once frames run.
constexpr const char* kRunningTitle = "Korvane Pellar";

constexpr std::chrono::seconds kRunningTime{15};
const std::string kErrorLog = std::string(KP_TEST_OUTPUT_DIR) + "/game_program_stderr.txt";

// The environment of the test without the OpenGL driver's settings that the sanitizer runs of the
// tests set (make test-asan): the game runs as a player starts it, its driver on its own settings.
std::vector<char*> PlayersEnvironment()
{
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string text = *variable;
        if (text.rfind("MESA_SHADER_CACHE_DISABLE=", 0) != 0 && text.rfind("LP_NUM_THREADS=", 0) != 0)
            environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    return environment;
}

// The program's standard error goes to `log`; it runs in `folder` (the repository root by default,
// where "./Assets" and "./Trindle_Ostrel" are found), with `more` added to its environment.
pid_t StartGame(const std::string& log = kErrorLog, const std::string& folder = KP_SOURCE_DIR,
                std::vector<std::string> more = {})
{
    const int errorLog = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> environment = PlayersEnvironment();
    environment.pop_back();
    for (std::string& variable : more)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Only calls that are safe between fork and exec.
        if (errorLog >= 0)
            dup2(errorLog, STDERR_FILENO);
        if (chdir(folder.c_str()) == 0)
        {
            char* const arguments[] = {const_cast<char*>(KP_GAME_PROGRAM), nullptr};
            execve(KP_GAME_PROGRAM, arguments, environment.data());
        }
        _exit(127);
    }
    if (errorLog >= 0)
        close(errorLog);
    return pid;
}

// The exit status of `pid` once it ends, or nothing when it has not ended in time.
std::optional<int> WaitForExit(pid_t pid)
{
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            return status;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return std::nullopt;
}

std::string ErrorLogText(const std::string& log = kErrorLog)
{
    std::ostringstream errors;
    errors << std::ifstream(log).rdbuf();
    return errors.str();
}

TEST(GameProgram, EndsWithItsOwnExitCodeAndAMessageWhenAGameFileCannotBeRead)
{
    // An image path that climbs out of the assets folder to a file that never ends.
    const std::string zeroImage = "../../../../../../../../../../../../../../../../dev/zero";
    struct Case
    {
        const char* file;
        std::string text;
        std::string says; // the start of the message that names the file
    } cases[] = {
        {"Assets/Spaces/SplashScreen.json", "{\"Objects\": [\"HalvoSplash\", ",
         "Malformed JSON asset \"./Assets/Spaces/SplashScreen.json\""},
        // The splash screen's second object: the first one, read already, goes with the screen.
        {"Assets/GameObjects/HalvoLogo.json", "{\"GameObject\": {\"name\": 7}}",
         "Malformed JSON asset \"./Assets/GameObjects/HalvoLogo.json\""},
        {"Assets/Art/Logo_Halvo.json",
         R"({"SpriteSource": {"name": "Logo_Halvo", "path": ")" + zeroImage +
             R"(", "numCols": 1, "numRows": 1}})",
         "Game file \"./Assets/Art/" + zeroImage +
             "\" (named in \"./Assets/Art/Logo_Halvo.json\") is refused: it lies outside the folder"},
        {"Assets/Art/BG_Splash.json",
         R"({"SpriteSource": {"name": "BG_Splash", "path": "BG_Splash.png", "numCols": 2147483647, "numRows": 1}})",
         "Malformed JSON asset \"./Assets/Art/BG_Splash.json\": the check \"\"numCols\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string name = std::filesystem::path(c.file).stem().string();
        kp::test::GameFolder folder(name);
        folder.Replace(c.file, c.text);
        const std::string log = std::string(KP_TEST_OUTPUT_DIR) + "/game_program_" + name + "_stderr.txt";
        const pid_t game = StartGame(log, folder.Root());
        ASSERT_GT(game, 0);
        const std::optional<int> status = WaitForExit(game);
        if (!status)
        {
            kill(game, SIGKILL);
            waitpid(game, nullptr, 0);
            FAIL() << "the game did not end";
        }
        const std::string errors = ErrorLogText(log);
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << errors;
        // Under AddressSanitizer a leak found at exit would give the sanitizer's exit code instead.
        EXPECT_EQ(WEXITSTATUS(*status), 2) << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_NE(errors.find("Korvane Pellar stops: a game file cannot be read."), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Source/TEAudio"), std::string::npos) << "the sound engine shut down quietly\n"
                                                                    << errors;
    }
}

TEST(GameProgram, EndsWithZeroWhenItsWindowIsClosed)
{
    const pid_t game = StartGame();
    ASSERT_GT(game, 0);
    int earlyStatus = 0;
    bool endedEarly = false;
    // The game plays for a while first (a scripted quit after 15 s).
    const auto playUntil = Clock::now() + kRunningTime;
    while (Clock::now() < playUntil && !endedEarly)
    {
        endedEarly = waitpid(game, &earlyStatus, WNOHANG) == game;
        std::this_thread::sleep_for(kPollInterval);
    }
    const bool closed = !endedEarly && kp::test::RequestCloseOfWindow(game, kRunningTitle, kPatience,
                                                       [&]
                                                       {
                                                           endedEarly =
                                                               waitpid(game, &earlyStatus, WNOHANG) == game;
                                                           return endedEarly;
                                                       });
    if (endedEarly)
    {
        FAIL() << "the game ended before its window ran, status " << earlyStatus;
    }
    if (!closed)
    {
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
        FAIL() << "no running window of the game";
    }
    const std::optional<int> status = WaitForExit(game);
    if (!status)
    {
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
        FAIL() << "the game did not end after its window was closed";
    }
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string errors = ErrorLogText();
    EXPECT_EQ(errors.find("Source/TEAudio"), std::string::npos) << errors;
}

// The sound the program writes, as ALSA's file plug-in takes it: 48 kHz, two channels of 32-bit floats.
constexpr size_t kHeardFrameBytes = 2 * sizeof(float);
constexpr size_t kHeardRate = 48000;

// The RMS level, in dBFS, of the last `frames` frames of the sound file (-999 for silence or a file
// that holds fewer).
double LastFramesDbfs(const std::string& file, size_t frames)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    const std::streamoff whole = size - size % static_cast<std::streamoff>(kHeardFrameBytes);
    const std::streamoff span = static_cast<std::streamoff>(frames * kHeardFrameBytes);
    if (size < 0 || whole < span)
        return -999.0;
    std::vector<float> samples(frames * 2);
    in.seekg(whole - span);
    in.read(reinterpret_cast<char*>(samples.data()), span);
    double sum = 0.0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
    return rms > 0.0 ? 20.0 * std::log10(rms) : -999.0;
}

size_t FramesWritten(const std::string& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<size_t>(size) / kHeardFrameBytes;
}

// The environment entry that gives the game an ALSA default device of its own: the file plug-in
// over the null device, writing to `file` (a plain file or a FIFO), described in `configuration`.
std::string FileOutputEnvironment(const std::string& configuration, const std::string& file)
{
    std::ofstream(configuration) << "pcm.!default {\n    type file\n    slave.pcm \"null\"\n    file \"" << file
                                 << "\"\n    format \"raw\"\n}\n";
    return "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:" + configuration;
}

// Sends `signal` to the game and waits for its end: its exit status (`took`: the seconds from the
// signal on), or nothing, the game then killed, when it did not end in time.
std::optional<int> SignalAndWait(pid_t game, int signal, double& took)
{
    const auto asked = Clock::now();
    if (kill(game, signal) != 0)
        return std::nullopt;
    const std::optional<int> status = WaitForExit(game);
    took = std::chrono::duration<double>(Clock::now() - asked).count();
    if (!status)
    {
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
    }
    return status;
}

class GameProgramEndSignal : public ::testing::TestWithParam<int>
{
};

TEST_P(GameProgramEndSignal, EndsInSilenceThenByTheSignal)
{
    constexpr double kLoud = -45.0;             // the jingle's notes: near -31 dBFS RMS
    constexpr double kSilent = -90.0;
    constexpr size_t kLastWritten = 960;        // 20 ms
    constexpr size_t kListened = kHeardRate / 10;
    const int signal = GetParam();
    const std::string name = std::string(KP_TEST_OUTPUT_DIR) + "/game_program_signal_" + std::to_string(signal);
    const std::string heard = name + "_heard.f32";
    const std::string configuration = name + "_alsa.conf";
    ASSERT_TRUE(std::filesystem::exists("/usr/share/alsa/alsa.conf"));
    std::filesystem::remove(heard);
    const kp::test::DefaultEndSignals asFromATerminal; // the game inherits them so
    const std::string log = name + "_stderr.txt";
    const pid_t game = StartGame(log, KP_SOURCE_DIR, {FileOutputEnvironment(configuration, heard)});
    ASSERT_GT(game, 0);

    // Its sound plays: the last 100 ms written are loud.
    const auto deadline = Clock::now() + kPatience;
    bool endedEarly = false;
    double level = -999.0;
    while (Clock::now() < deadline && !endedEarly)
    {
        level = FramesWritten(heard) >= kListened ? LastFramesDbfs(heard, kListened) : -999.0;
        if (level > kLoud)
            break;
        int status = 0;
        endedEarly = waitpid(game, &status, WNOHANG) == game;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (endedEarly || level <= kLoud)
    {
        if (!endedEarly)
        {
            kill(game, SIGKILL);
            waitpid(game, nullptr, 0);
        }
        FAIL() << "no sound heard from the game (" << level << " dBFS)\n" << ErrorLogText(log);
    }

    double took = 0.0;
    const std::optional<int> status = SignalAndWait(game, signal, took);
    ASSERT_TRUE(status) << "the game did not end after the signal";
    RecordProperty("EndSeconds", std::to_string(took));
    const std::string errors = ErrorLogText(log);
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status) << "\n" << errors;
    EXPECT_EQ(WTERMSIG(*status), signal) << "ended by the signal it was sent";
    const double last = LastFramesDbfs(heard, kLastWritten);
    RecordProperty("LastWrittenRmsDbfs", std::to_string(last));
    EXPECT_LT(last, kSilent) << "the last 20 ms the game wrote, RMS";
    EXPECT_EQ(errors.find("Source/TEAudio"), std::string::npos) << errors;
}

// Its output's open never answers (ALSA's file plug-in on a FIFO that no reader opens): the open
// waits off the engine's lock, the engine's end gives it a tenth of a second, and a kill ends the
// program by the signal after its normal end, well within the watch's bound (kSignalledEndPatience),
// where the end once waited for the open and the program ran until a reader came.
TEST(GameProgram, EndsByTheSignalWhileItsOutputNeverOpens)
{
    const std::string name = std::string(KP_TEST_OUTPUT_DIR) + "/game_program_unopened_output";
    const std::string fifo = name + ".fifo";
    const std::string configuration = name + "_alsa.conf";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const kp::test::DefaultEndSignals asFromATerminal;
    const std::string log = name + "_stderr.txt";
    const pid_t game = StartGame(log, KP_SOURCE_DIR, {FileOutputEnvironment(configuration, fifo)});
    ASSERT_GT(game, 0);
    bool endedEarly = false;
    const bool running = kp::test::WaitForWindowOf(game, kRunningTitle, kPatience, [&] {
        int status = 0;
        endedEarly = waitpid(game, &status, WNOHANG) == game;
        return endedEarly;
    });
    if (!running)
    {
        if (!endedEarly)
        {
            kill(game, SIGKILL);
            waitpid(game, nullptr, 0);
        }
        FAIL() << "no running window of the game\n" << ErrorLogText(log);
    }

    double took = 0.0;
    const std::optional<int> status = SignalAndWait(game, SIGTERM, took);
    ASSERT_TRUE(status) << "the game did not end after the signal";
    RecordProperty("EndSeconds", std::to_string(took));
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status) << "\n" << ErrorLogText(log);
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    EXPECT_LT(took, std::chrono::duration<double>(kSignalledEndPatience).count())
        << "the game's own end ended it, not the watch that bounds that end";
    std::filesystem::remove(fifo);
}

INSTANTIATE_TEST_SUITE_P(KillAndCtrlC, GameProgramEndSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });
} // namespace
