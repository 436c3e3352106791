// The fixture of the game heard tests: the real engine and game from the repository's data,
// the sound engine without its thread on a virtual 48 kHz stereo speaker, one game frame per engine
// frame, every sound call recorded, and the capture judged by numpy (heard_analysis.py).
#pragma once

#include "HeardGame.h"

#include "Engine/Camera.h"
#include "Engine/EngineGlobals.h"
#include "Engine/GameSound.h"
#include "Engine/SoundGameObjects.h"
#include "Game/City.h"
#include "Game/GameGlobals.h"
#include "Game/Korvane.h"
#include "Engine/Timer.h"
#include "Game/RoundTimer.h"
#include "Game/SoundEvents.h"
#include "Game/Tower.h"
#include "Objects/Stats.h"
#include "Objects/Audio.h"
#include "Objects/GameObject.h"
#include "Objects/ObjectSound.h"
#include "Objects/Scene.h"
#include "Objects/SceneManager.h"
#include "Objects/Transform.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Positioning/MainDevicePanning.h"
#include "Source/Engine/AssetFolder.h"
#include "Source/Engine/ScriptedInputDevice.h"
#include "RoundScript.h"
#include "support/GlContext.h"

#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

#include <ZK/SoundEngine/Common/ZkIdFromName.h>
#include <ZK/SoundEngine/Common/ZkQueryParameters.h>
#include <ZK/SoundEngine/Common/ZkSoundEngine.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kp::test::heard
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kMouse = 0;
constexpr int kMuteKeyCode = '0';
constexpr int kChannels = 2;
constexpr uint32_t kFrame = kp::test::kHeardFramesPerGameFrame;
constexpr int kFramesPerSecond = static_cast<int>(kp::test::kHeardRateHz / kFrame); // 46.875, floored
constexpr uint32_t kLatencyFrames = 3 * kFrame;
constexpr uint32_t kVoiceLimit = 64; // Init.bnk's max_voices
constexpr double kLoadingSeconds = 20.0; // the longest a click takes to show its screen (a fade and the loading screen)

// The sounds, by their event and their dominant frequency (SoundProject/README.md).
constexpr ZkUniqueID kJingleEvent = 1029053404u;
constexpr ZkUniqueID kMenuMusicEvent = 2228153899u;
constexpr ZkUniqueID kMenuHoverEvent = 66789758u;
constexpr ZkUniqueID kMenuPressEvent = 1713356576u;
constexpr ZkUniqueID kEngineHumEvent = 3826206711u;
constexpr ZkUniqueID kLaunchEvent = 3643286168u;
constexpr ZkUniqueID kRubbleEvent = 853173628u;
constexpr ZkUniqueID kWoodenTowerDestroyedEvent = 2816493517u;
constexpr ZkUniqueID kStoneTowerDestroyedEvent = 2592254617u;
constexpr ZkUniqueID kAirshipHitEvent = 2023560711u;
constexpr ZkUniqueID kCityFallsEvent = 3873832695u;
// The jingle (SoundProject/README.md, "The opening jingle"): a music segment at tempo 120, one note
// a beat from the start of its pre-entry; it ends one beat after its exit cue.
constexpr const char* kJingleNotes[] = {"Media/opening_jingle_pickup", "Media/opening_jingle_1", "Media/opening_jingle_2",
                                        "Media/opening_jingle_3", "Media/opening_jingle_4"};
constexpr uint32_t kJingleBeat = 24000;         // 500 ms at 48 kHz
constexpr uint32_t kJingleEnd = 6 * kJingleBeat; // pre-entry, a bar of four beats, post-exit
constexpr double kJingleFirstNoteHz = 1209.0;
// A note one sample early or late misses its media by more than 1e-2 (the lowest, 1209 Hz at
// 0.1 x 0.70710677, moves by 1.1e-2 in a sample); a mono voice's level on each side differs from
// 0.70710677 by at most -0.017 dB (2e-4 at the notes' level).
constexpr double kPlacedTolerance = 1e-3;
// The screen musics (SoundProject/README.md, "The screen musics"): playlists of segments at tempo
// 120 in 4/4, each a tone of its own with a noise hit on its entry cue and a one-beat tail after its
// exit cue, heard at kBedDb (the fight's at kFightMusicDb).
constexpr ZkUniqueID kPlayFieldMusicEvent = 557932600u;
constexpr ZkUniqueID kWinMusicEvent = 51240863u;
constexpr ZkUniqueID kLoseMusicEvent = 2339013412u;
constexpr uint32_t kBeat = 24000;     // 500 ms at 48 kHz
constexpr uint32_t kBar = 4 * kBeat;
constexpr uint32_t kHop = 256;        // the analysis hop a segment change is placed within
constexpr uint32_t kMusicLookAhead = 24000; // the tracks' 500 ms: a file streamed alone starts one later
struct MusicSegment
{
    const char* media;
    double hz;
    uint32_t active; // from its entry cue to its exit cue, in samples
};
constexpr MusicSegment kMenuSegments[] = {{"Media/menu_music_1", 200.0, 4 * kBar},
                                          {"Media/menu_music_2", 220.0, 4 * kBar},
                                          {"Media/menu_music_3", 240.0, 4 * kBar}};
constexpr MusicSegment kPlayFieldSegments[] = {{"Media/game_music_intro", 100.0, 4 * kBar},
                                               {"Media/game_music_a", 140.0, 2 * kBar},
                                               {"Media/game_music_b", 180.0, 2 * kBar},
                                               {"Media/game_music_bridge", 120.0, kBar}};
constexpr MusicSegment kStinger = {"Media/tower_down_stinger", 906.0, kBeat};
// The play field's music follows the battle (SoundProject/README.md, "The play field follows the
// battle"): Calm plays the segments above, Fight its own two; a shot of a tower (or the city firing
// back) sets Fight, the city's fall Calm again.
constexpr ZkUniqueID kShotEvents[] = {737768043u, 1205173799u};
constexpr MusicSegment kFightSegments[] = {{"Media/game_music_fight_a", 2840.0, 2 * kBar},
                                           {"Media/game_music_fight_b", 3420.0, 2 * kBar}};
constexpr MusicSegment kFightToCalm = {"Media/game_music_fight_to_calm", 3840.0, kBar};
constexpr uint32_t kCalmFadeOut = 12000; // 250 ms, from the exit point on
// Every tone that sounds on the play field in a battle, paused or not (its music's, the pause
// menu's, the airship's engine, shots, hits and death, the towers' shots and hits), `hz` first: a fit
// measures the first tone of its list, and a tone listed twice would share its level.
inline std::string BattleTones(double hz)
{
    std::string tones = std::to_string(hz);
    for (double other : {100.0, 140.0, 180.0, 120.0, 906.0, 2840.0, 3420.0, 3840.0, 200.0, 220.0, 240.0, 60.0, 294.0, 440.0,
                         554.0, 587.0, 622.0, 659.0, 698.0, 740.0, 2489.0, 2960.0, 3520.0, 3951.0, 4186.0, 4435.0, 4699.0,
                         4978.0})
        tones += other == hz ? "" : "," + std::to_string(other);
    return tones;
}
constexpr MusicSegment kWinSegments[] = {{"Media/win_music_sting", 260.0, kBar}, {"Media/win_music_bed", 392.0, 2 * kBar}};
// The win fanfare (SoundProject/README.md, "The win fanfare"): a MIDI track over the win sting's
// bar (480 ticks per quarter at 120 quarter notes per minute: a tick is 50 samples) whose notes
// play a sampled 440 Hz tone key-tracked from note 69.
constexpr const char* kWinFanfare = "Media/win_fanfare";
constexpr size_t kWinFanfareNotes = 8;
constexpr double kInstrumentHz = 440.0;
constexpr int kInstrumentRootNote = 69;
constexpr uint32_t kMidiTick = 50;
constexpr uint32_t kToneRiseWindow = 4096; // long enough to tell the notes from the sting's 260 Hz
constexpr double kPitchTolerance = 0.005;
constexpr MusicSegment kLoseSegments[] = {{"Media/lose_music_sting", 80.0, kBar}, {"Media/lose_music_bed", 350.0, 2 * kBar}};
// Each music's tones, fitted together wherever the music sounds under what a test listens to.
const std::string kMenuMusicTones = "200,220,240";
const std::string kPlayFieldMusicTones = "100,140,180,120,906,2840,3420,3840";
constexpr double kHoverHz = 1760.0;
constexpr double kPressHz = 1320.0;
constexpr double kLaunchHz = 330.0;
constexpr uint32_t kLaunchPathFrames = 72; // its path's 1500 ms in frames of the engine's 21 ms
constexpr uint32_t kHumFrames = 47;        // the engine cue's 1 s
// The airship hit's three clangs (SoundProject/README.md, "Cues that vary").
constexpr double kAirshipHitHz[] = {622.0, 2489.0, 2960.0};
// The city's fall: three media, each fading in over the last 300 ms of the one before.
constexpr const char* kCityFallsMedia[] = {"Media/city_falls", "Media/city_falls_2", "Media/city_falls_3"};
constexpr uint32_t kCityFallsFrames[] = {72000, 57600, 57600}; // 1.5, 1.2 and 1.2 s
constexpr uint32_t kCityFallsOverlap = 14400;                   // 300 ms
// The city hit: a layered container crossfading the shuffled impacts (each 0.3 s) into the
// crumble (0.6 s) by CityDamage (SoundProject/README.md, "The city crumbles as it takes damage").
constexpr ZkUniqueID kCityHitEvent = 844605027u;
constexpr const char* kCityImpactMedia[] = {"Media/city_hit", "Media/city_hit_2", "Media/city_hit_3", "Media/city_hit_4"};
constexpr double kCityImpactHz[] = {466.0, 2637.0, 3322.0, 3729.0};
constexpr const char* kCityCrumbleMedia = "Media/city_crumble";
constexpr double kCityCrumbleHz = 3136.0;
constexpr uint32_t kCityCrumbleFrames = 28800; // 0.6 s
constexpr float kCityDamagePerHit = 10.0f;
// Documented tone levels, dBFS per channel: the beds of the menu, the calm play field, the win and
// the lose screen at -4 dB, the fight's music (under the battle's cues) at -10 dB.
constexpr double kBedVolumeDb = -4.0;
constexpr double kBedDb = -25.9;
constexpr double kFightMusicDb = -31.9;
// The mix's loudness (SoundProject/README.md, "The mix"), integrated over a stretch as ffmpeg's
// meter reads it: the busiest round's fight near kFightLufs, and every screen where the music plays
// alone (the menu, the calm play field, the win and the lose screen) at most kCalmBelowFightLu below.
constexpr double kFightLufs = -21.4;
constexpr double kFightLufsTolerance = 1.5;
constexpr double kCalmBelowFightLu = 6.0;
constexpr double kCalmStretchSeconds = 6.0; // a stretch of music alone whose loudness is measured
constexpr double kWinStingSeconds = 3.0;    // the win music's post to the start of its bed, and more
// What is heard stands above this level: the shortest cue, the hover blip (-25.5 dBFS for 60 ms),
// reads near -46 dBFS over the spans the tests measure; the coding noise under it lies far below.
constexpr double kAudibleDb = -52.0;

// The game's sound calls reach the engine, and each post is recorded with its game frame.
class ForwardingSound final : public GameSound
{
public:
    struct Post
    {
        ZkUniqueID event;
        long long frame;
    };

    ForwardingSound() { InstallGameSound(this); }
    ~ForwardingSound() override { InstallGameSound(nullptr); }
    ForwardingSound(const ForwardingSound&) = delete;
    ForwardingSound& operator=(const ForwardingSound&) = delete;

    void StartUp() override { m_engine.StartUp(); }
    ZKRESULT RenderAudio() override { return m_engine.RenderAudio(); }
    void ShutDown() override { m_engine.ShutDown(); }
    ZKRESULT RegisterGameObj(ZkGameObjectID object, const char* name) override { return m_engine.RegisterGameObj(object, name); }
    ZKRESULT UnregisterGameObj(ZkGameObjectID object) override { return m_engine.UnregisterGameObj(object); }
    ZkPlayingID PostEvent(ZkUniqueID event, ZkGameObjectID object) override
    {
        posts.push_back(Post{event, frame});
        if (event == kRubbleEvent) // its end is counted (the game asks for no callback)
            return ZK::SoundEngine::PostEvent(event, object, ZkCallbackType_EndOfEvent, &CountEnd, &rubbleEnds, 0,
                                              nullptr, ZK_INVALID_PLAYING_ID);
        if (event == kJingleEvent) // the game frame of its end is kept
            return ZK::SoundEngine::PostEvent(event, object, ZkCallbackType_EndOfEvent, &KeepEndFrame, this, 0,
                                              nullptr, ZK_INVALID_PLAYING_ID);
        return m_engine.PostEvent(event, object);
    }
    void StopPlayingID(ZkPlayingID id, ZkTimeMs ms, ZkCurveInterpolation curve) override { m_engine.StopPlayingID(id, ms, curve); }
    void StopAll(ZkGameObjectID object) override { m_engine.StopAll(object); }
    ZKRESULT SetRTPCValue(ZkUniqueID parameter, float value, ZkGameObjectID object, ZkTimeMs ms,
                          ZkCurveInterpolation curve, bool bypass) override
    {
        return m_engine.SetRTPCValue(parameter, value, object, ms, curve, bypass);
    }
    ZKRESULT GetPlayingIDsFromGameObject(ZkGameObjectID object, uint32_t& count, ZkPlayingID* ids) override
    {
        return m_engine.GetPlayingIDsFromGameObject(object, count, ids);
    }
    ZkUniqueID GetEventIDFromPlayingID(ZkPlayingID id) override { return m_engine.GetEventIDFromPlayingID(id); }

    // The game frames in which `event` was posted.
    std::vector<long long> FramesOf(ZkUniqueID event) const
    {
        std::vector<long long> frames;
        for (const Post& post : posts)
        {
            if (post.event == event)
                frames.push_back(post.frame);
        }
        return frames;
    }

    std::vector<Post> posts;
    long long frame = 0;
    uint32_t rubbleEnds = 0;
    std::vector<long long> jingleEnds; // the game frames in which the jingle's plays ended

private:
    static void CountEnd(ZkCallbackType type, ZkCallbackInfo* info)
    {
        if (type == ZkCallbackType_EndOfEvent)
            ++*static_cast<uint32_t*>(info->cookie);
    }
    static void KeepEndFrame(ZkCallbackType type, ZkCallbackInfo* info)
    {
        auto& self = *static_cast<ForwardingSound*>(info->cookie);
        if (type == ZkCallbackType_EndOfEvent)
            self.jingleEnds.push_back(self.frame);
    }

    EngineSound m_engine;
};

class GameHeardTest : public ::testing::Test
{
protected:
    void ExpectRubbleOfTower(int kind);
    void ExpectStingThenBed(ZkUniqueID event, const MusicSegment (&segments)[2], size_t expectedPosts = 1);
    void SetUp() override
    {
        ASSERT_TRUE(m_context.IsReady()) << m_context.Error();
        listenerIds.clear();
        emitterIds.clear();
        m_game.Start(m_context.Window(), kWidth, kHeight, m_input);
    }
    void TearDown() override
    {
        if (!m_stopped)
            m_game.Stop();
    }

    // Runs game frames, keeping what the speaker received (the capture of frame k starts at
    // FrameStart(k)).
    void Frames(int count)
    {
        for (int index = 0; index < count; ++index)
        {
            m_frameStarts.push_back(static_cast<uint32_t>(m_capture.size() / kChannels));
            m_sound.frame = m_frames;
            m_game.Frame(false);
            const std::vector<float> written = m_game.TakeCapture().written;
            m_capture.insert(m_capture.end(), written.begin(), written.end());
            ++m_frames;
            if (m_watchVoices)
                m_mostVoices = std::max(m_mostVoices, ZK::SoundEngine::CZkAudioRenderer::VoiceCount());
        }
    }
    void Seconds(double seconds)
    {
        Frames(static_cast<int>(seconds * kp::test::kHeardRateHz / m_game.GameFrameSamples() + 0.5));
    }
    uint32_t FrameStart(long long frame) const { return m_frameStarts.at(static_cast<size_t>(frame)); }
    uint32_t Now() const { return static_cast<uint32_t>(m_capture.size() / kChannels); }

    // The game's end after its last frame, as the program ends: the engine's end with the speaker's
    // clock in real time, as a sound card's runs. It is prompt; what sounded in the 125 ms before
    // fades out without a step larger than its own (a fade's are; a cut's is its whole value) and
    // far below its level in its last 10 ms; the last 20 ms the game wrote are silent.
    void ExpectTheGameEndsInSilence()
    {
        constexpr uint32_t kOwnFrames = 6000; // 125 ms
        constexpr double kStepMargin = 1.5;
        constexpr double kFadedTailDb = -10.0;
        constexpr uint32_t kLastWritten = 960; // 20 ms
        constexpr double kSilentDbfs = -90.0;
        constexpr double kPromptSeconds = 0.5;
        const uint32_t ended = Now();
        const auto started = std::chrono::steady_clock::now();
        m_game.Stop();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        m_stopped = true;
        const std::vector<float> written = m_game.TakeCapture().written;
        m_capture.insert(m_capture.end(), written.begin(), written.end());
        RecordProperty("EndSeconds", std::to_string(took));
        EXPECT_LT(took, kPromptSeconds) << "the engine's end";

        ASSERT_GE(Now(), ended + kLastWritten) << "frames rendered after the end";
        std::istringstream ending(Analyse({"ending " + std::to_string(ended - kOwnFrames) + " " + std::to_string(ended) +
                                           " " + std::to_string(Now())})[0]);
        double own = 0.0;
        double step = 0.0;
        double tailDb = 0.0;
        ending >> own >> step >> tailDb;
        RecordProperty("OwnStep", std::to_string(own));
        RecordProperty("StepAfterTheEnd", std::to_string(step));
        RecordProperty("TailDb", std::to_string(tailDb));
        EXPECT_GT(own, 1e-4) << "heard before the end";
        EXPECT_LE(step, kStepMargin * own) << "a step after the end (its own: " << own << ")";
        EXPECT_LT(tailDb, kFadedTailDb) << "its last 10 ms against its level, in dB";
        double sum = 0.0;
        for (size_t sample = m_capture.size() - kLastWritten * kChannels; sample < m_capture.size(); ++sample)
            sum += static_cast<double>(m_capture[sample]) * m_capture[sample];
        const double rms = std::sqrt(sum / (kLastWritten * kChannels));
        const double lastDbfs = rms > 0.0 ? 20.0 * std::log10(rms) : -999.0;
        RecordProperty("LastWrittenRmsDbfs", std::to_string(lastDbfs));
        EXPECT_LT(lastDbfs, kSilentDbfs) << "the last 20 ms the game wrote, RMS";
    }

    // The shown object `name` (the top scene first).
    static GameObject* Shown(const std::string& name)
    {
        for (auto scene = SceneManager::scenes.rbegin(); scene != SceneManager::scenes.rend(); ++scene)
        {
            if (GameObject* object = (*scene)->active ? (*scene)->objects.Find(name) : nullptr)
                return object;
        }
        return nullptr;
    }
    // The cursor over the world point (x, y) of the 1920 x 1080 reference area.
    void PointAt(float x, float y) { m_input.SetCursor(x + kWidth / 2.0, kHeight / 2.0 - y); }
    void PointAtObject(const std::string& name)
    {
        GameObject* target = Shown(name);
        ASSERT_NE(target, nullptr) << name << " is not shown";
        const glm::vec3 at = target->GetComponent<Transform>()->GetWorldTranslation();
        PointAt(at.x, at.y);
    }
    // A click where the shown object `name` is drawn, as a player clicks: the pointer over it for a
    // few frames, pressed (for `heldFrames`) and released, then taken away.
    void ClickShown(const std::string& name, int heldFrames = 1)
    {
        ASSERT_NO_FATAL_FAILURE(PointAtObject(name));
        Frames(3);
        Press(kMouse, heldFrames);
        PointAt(5000.0f, 5000.0f);
    }
    // A click where the shown button `name` is drawn, then frames until `arrived` holds (none when
    // the click's own frame got there).
    void ClickUntil(const std::string& name, const std::function<bool()>& arrived, int heldFrames = 1)
    {
        ASSERT_NO_FATAL_FAILURE(ClickShown(name, heldFrames));
        for (int frame = 0; frame < kLoadingSeconds * kFramesPerSecond && !arrived(); ++frame)
            Frames(1);
        ASSERT_TRUE(arrived()) << "after a click on " << name;
    }
    static std::function<bool()> Showing(const char* scene)
    {
        return [scene] { return SceneManager::IsShown(scene); };
    }
    void Press(int code, int frames = 1)
    {
        m_input.Press(code);
        Frames(frames);
        m_input.Release(code);
        Frames(1);
    }

    // From the start to the play field: a skip, `menuSeconds` on the menu, "Play", its fade and the
    // loading screen. menuLeft: the capture's frame at which "Play" is pointed at.
    void ToThePlayField(double menuSeconds = 0.5, uint32_t* menuLeft = nullptr)
    {
        Press(kMouse);
        Seconds(menuSeconds);
        if (menuLeft != nullptr)
            *menuLeft = Now();
        PointAtObject("StartButton");
        Frames(3);
        Press(kMouse);
        PointAt(5000.0f, 5000.0f);
        for (int frame = 0; frame < 20 * kFramesPerSecond && !SceneManager::Exists("Sandbox"); ++frame)
            Frames(1);
        ASSERT_TRUE(SceneManager::Exists("Sandbox"));
    }

    // The loudest sample of the capture over the frames [from, to), on either channel: its level
    // in dBFS and where it lies, in seconds from the start of the capture.
    struct SamplePeak
    {
        double dbfs = -999.0;
        double seconds = 0.0;
    };
    SamplePeak PeakOf(uint32_t from = 0, uint32_t to = UINT32_MAX) const
    {
        float peak = 0.0f;
        size_t peakAt = 0;
        const size_t end = std::min<size_t>(m_capture.size(), static_cast<size_t>(to) * kChannels);
        for (size_t sample = static_cast<size_t>(from) * kChannels; sample < end; ++sample)
        {
            if (std::fabs(m_capture[sample]) > peak)
            {
                peak = std::fabs(m_capture[sample]);
                peakAt = sample / kChannels;
            }
        }
        return SamplePeak{peak > 0.0f ? 20.0 * std::log10(peak) : -999.0, static_cast<double>(peakAt) / kp::test::kHeardRateHz};
    }

    // The capture so far, as raw float32 in a file of the test's own name; its path.
    std::string WriteCapture() const
    {
        // A test of a table is named "<test>/<case>": the file takes "<test>_<case>".
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        const std::string capture = std::string(KP_TEST_OUTPUT_DIR) + "/heard_" + name + ".f32";
        std::ofstream(capture, std::ios::binary)
            .write(reinterpret_cast<const char*>(m_capture.data()), static_cast<std::streamsize>(m_capture.size() * sizeof(float)));
        return capture;
    }

    // To the play field, a second there with gold to spare, then a click on the middle spawn
    // button: an airship of the selected type launches. pointed: the frame the cursor reached it.
    void LaunchAnAirship(long long* pointed = nullptr)
    {
        ASSERT_NO_FATAL_FAILURE(ToThePlayField());
        Seconds(1.0);
        gGold = 10000;
        if (pointed != nullptr)
            *pointed = m_frames;
        PointAtObject("SpawnButtonMid");
        Frames(2);
        Press(kMouse);
        PointAt(5000.0f, 5000.0f);
    }

    // The play field's city falls, as the airship's killing shot leaves it: the round is won.
    static void FellTheCity()
    {
        GameObject* city = FirstInPlayField<City>();
        ASSERT_NE(city, nullptr);
        city->GetComponent<Stats>()->health = 0;
        city->GetComponent<Stats>()->dead = true;
        city->GetComponent<City>()->nextState = City::kFallen;
        city->GetComponent<City>()->winPending = 1;
    }

    // The city falls, then frames until the win screen shows.
    void WinTheRound()
    {
        ASSERT_NO_FATAL_FAILURE(FellTheCity());
        for (int frame = 0; frame < (City::kWinDelaySeconds + 2.0) * kFramesPerSecond && !SceneManager::IsShown("GameWin"); ++frame)
            Frames(1);
        ASSERT_TRUE(SceneManager::IsShown("GameWin"));
    }

    // The tower falls, as an airship's killing shot leaves it.
    static void FellTheTower(GameObject* tower)
    {
        tower->GetComponent<Stats>()->health = 0;
        tower->GetComponent<Stats>()->dead = true;
        tower->GetComponent<Tower>()->explodePending = true;
        tower->GetComponent<Tower>()->nextState = Tower::kDestroyed;
    }

    // The first game frame from `after` on in which a tower or the city fired (a shot's event
    // posted); -1 when none did.
    long long FirstShot(long long after = 0) const
    {
        long long first = -1;
        for (ZkUniqueID event : kShotEvents)
        {
            for (long long frame : m_sound.FramesOf(event))
            {
                if (frame >= after && (first < 0 || frame < first))
                    first = frame;
            }
        }
        return first;
    }
    // Runs game frames until a tower or the city fires at the airship (at most 30 s); that frame.
    long long RunUntilAShot()
    {
        const long long from = m_frames;
        for (int frame = 0; frame < 30 * kFramesPerSecond && FirstShot(from) < 0; ++frame)
            Frames(1);
        return FirstShot(from);
    }
    // The last frame of the run that posted `event`; -1 when none.
    long long LastPostOf(ZkUniqueID event) const
    {
        const std::vector<long long> frames = m_sound.FramesOf(event);
        return frames.empty() ? -1 : frames.back();
    }

    // The first object of the play field with a component T.
    template <class T>
    static GameObject* FirstInPlayField()
    {
        for (GameObject* object : SceneManager::Find("Sandbox")->objects.entries)
        {
            if (object != nullptr && object->GetComponent<T>() != nullptr)
                return object;
        }
        return nullptr;
    }

    // Every cue the game posts (the musics aside), by the game's own names of its events.
    static std::set<ZkUniqueID> EveryCue()
    {
        using namespace SoundEvents;
        std::set<ZkUniqueID> cues = {kButtonHover,     kButtonPress,   kDialogOpen,     kGameButtonHover, kCoinPress,
                                     kAirshipSelected, kUpgradeDamage, kUpgradeHealth,  kUpgradeSpeed,    kAirshipEngine,
                                     kAirshipHit,      kAirshipDeath,  kTowerCollapse,  kCityHit,         kCityFires,
                                     kCityFalls};
        for (int type = 1; type <= 3; ++type)
            cues.insert({kAirshipLaunch[type], kAirshipFire[type], kAirshipWreck[type]});
        for (int kind = 1; kind <= 2; ++kind)
            cues.insert({kTowerHitByAirship[kind], kTowerFire[kind], kTowerDestroyed[kind]});
        return cues;
    }
    // Posts each cue on the test's own game object in one game frame, then runs 0.5 s; that frame.
    long long PostEveryCue(const std::set<ZkUniqueID>& cues)
    {
        const long long frame = m_frames;
        for (ZkUniqueID cue : cues)
            EXPECT_NE(m_sound.PostEvent(cue, kCueObject), ZK_INVALID_PLAYING_ID) << cue;
        Seconds(0.5);
        return frame;
    }
    static constexpr ZkGameObjectID kCueObject = 9001;

    // Answers of heard_analysis.py to the queries, one line each.
    std::vector<std::string> Analyse(const std::vector<std::string>& queries) const
    {
        const std::string capture = WriteCapture();
        const std::string questions = capture + ".queries";
        std::ofstream queryFile(questions);
        for (const std::string& query : queries)
            queryFile << query << "\n";
        queryFile.close();
        std::istringstream output(ZkEngineTest::RunCommand("/usr/bin/python3 " KP_SOURCE_DIR
                                                           "/tests/Source/Game/heard_analysis.py " + capture + " 2 48000 < " + questions));
        std::vector<std::string> answers;
        for (std::string line; std::getline(output, line);)
            answers.push_back(line);
        EXPECT_EQ(answers.size(), queries.size()) << "the analysis answered every query";
        answers.resize(queries.size(), "nan nan");
        return answers;
    }
    static double First(const std::string& answer) { return std::stod(answer.substr(0, answer.find(' '))); }
    static std::string Query(const std::string& command, double hz, uint32_t start, uint32_t end)
    {
        std::ostringstream text;
        text << command << " " << hz << " " << start << " " << end;
        return text.str();
    }
    static std::string Level(const std::string& tones, uint32_t start, uint32_t end)
    {
        return "level " + tones + " " + std::to_string(start) + " " + std::to_string(end);
    }
    static std::string Onset(double hz, double db, uint32_t start, uint32_t end, const std::string& others = "")
    {
        std::ostringstream text;
        text << "onset " << hz << (others.empty() ? "" : ",") << others << " " << db << " " << start << " " << end << " " << kFrame;
        return text.str();
    }
    static std::string Span(const std::string& command, uint32_t start, uint32_t end)
    {
        return command + " " + std::to_string(start) + " " + std::to_string(end);
    }
    // The level of the loudest of the media a music event plays, fitted with every media's tone and
    // the others.
    static std::string MusicLevel(ZkUniqueID event, const std::string& others, uint32_t start, uint32_t end)
    {
        return "eventlevel " + std::to_string(event) + " " + others + " " + std::to_string(start) + " " +
               std::to_string(end);
    }

    // A segment of a screen music as heard: which of the candidates, and the capture frame its
    // media starts at (its entry cue).
    struct HeardSegment
    {
        size_t which = 0;
        long start = -1;
    };
    // Follows a screen music from its first segment, which starts in [from, from + firstWithin), up
    // to `to`: at each expected entry (the start of the first; then each segment's start plus its
    // bars) the segment heard is the candidate whose tone is loudest over its first bar (fitted
    // with every candidate's tone), and its start is where its media (from its loose
    // file) aligns with the capture within a tenth of a second of that entry (the first: anywhere
    // in its window). Stops at the first segment whose media does not lie whole before `to`.
    template <size_t N>
    std::vector<HeardSegment> FollowMusic(const MusicSegment (&candidates)[N], uint32_t from, uint32_t firstWithin,
                                          uint32_t to) const
    {
        constexpr uint32_t kSlack = 4800;
        std::string tones;
        for (const MusicSegment& segment : candidates)
            tones += (tones.empty() ? "" : ",") + std::to_string(segment.hz);
        std::vector<HeardSegment> heard;
        uint32_t entry = from;
        for (uint32_t within = firstWithin;;)
        {
            // A bar from the latest possible entry on, but no further than the shortest segment.
            if (entry + within + kBar + kSlack > to)
                return heard;
            const std::string loudest = Analyse({Span("loudest " + tones, entry + within + kSlack / 2, entry + within + kBar)})[0];
            HeardSegment segment;
            for (size_t index = 0; index < N; ++index)
                segment.which = std::fabs(First(loudest) - candidates[index].hz) < 0.5 ? index : segment.which;
            const MusicSegment& playing = candidates[segment.which];
            const uint32_t end = entry + within + playing.active + kBeat + kSlack;
            if (end > to)
                return heard;
            const uint32_t begin = entry > kSlack ? entry - kSlack : 0;
            const double start = First(Analyse({std::string("start ") + playing.media + " 0 " + std::to_string(begin) +
                                                " " + std::to_string(end)})[0]);
            if (!std::isfinite(start))
                return heard;
            segment.start = static_cast<long>(start);
            heard.push_back(segment);
            entry = static_cast<uint32_t>(segment.start) + playing.active;
            within = 0;
        }
    }
    // A cue posted in game frame `posted`, over the capture frames span(start) gives for its start:
    // the level of its tone (the first of `tones`, fitted with the others) and the level its media
    // (as medialevel reads it) has there, heard at the centre gain of a mono sound, for the start
    // one or two engine frames after the post that matches best.
    struct HeardAgainstMedia
    {
        double heard = 0.0;
        double modelled = 0.0;
    };
    HeardAgainstMedia CueAgainstItsMedia(const std::string& media, const std::string& tones, long long posted,
                                         const std::function<std::pair<uint32_t, uint32_t>(uint32_t)>& span) const
    {
        constexpr double kCentreGainDb = -3.0103;
        HeardAgainstMedia best{0.0, 1e9};
        for (long long latency : {1, 2})
        {
            const uint32_t start = FrameStart(posted + latency);
            const auto [from, to] = span(start);
            EXPECT_LT(from, to) << media << ": a span to judge it over";
            EXPECT_LE(to, Now()) << media << ": its span lies in the capture";
            if (from >= to || to > Now())
                return best;
            const std::vector<std::string> levels =
                Analyse({Level(tones, from, to), "medialevel " + media + " " + std::to_string(start) + " " + tones + " " +
                                                     std::to_string(from) + " " + std::to_string(to)});
            const HeardAgainstMedia candidate{First(levels[0]), First(levels[1]) + kCentreGainDb};
            if (std::fabs(candidate.heard - candidate.modelled) < std::fabs(best.heard - best.modelled))
                best = candidate;
        }
        return best;
    }
    // `hz`, then every tone of the comma-separated `others` but `hz`.
    static std::string ToneFirst(double hz, const std::string& others)
    {
        std::string tones = std::to_string(hz);
        std::istringstream list(others);
        for (std::string other; std::getline(list, other, ',');)
            tones += std::stod(other) == hz ? "" : "," + other;
        return tones;
    }

    // The loudest level of the tone over blocks of one engine frame.
    double LoudestBlock(double hz, uint32_t start, uint32_t end) const
    {
        std::vector<std::string> queries;
        for (uint32_t at = start; at + kFrame <= end; at += kFrame)
            queries.push_back(Query("level", hz, at, at + kFrame));
        double loudest = -999.0;
        for (const std::string& answer : Analyse(queries))
            loudest = std::max(loudest, First(answer));
        return loudest;
    }

    // The jingle posted in game frame `post`, heard alone up to `to`: each note is found where its
    // media (as Main.bnk stores it, at the centre gain of a mono sound) matches the capture best
    // (heard_analysis.py's "placed"). The first starts on the first sample of an engine frame
    // within the latency, each next one exactly a beat later, each matching its media there; the
    // play ends in the frame that holds its exit cue + post-exit, and nothing sounds after it.
    void ExpectTheJingle(long long post, uint32_t to)
    {
        std::vector<std::string> queries;
        for (const char* note : kJingleNotes)
            queries.push_back(Span(std::string("placed ") + note, FrameStart(post), to));
        std::vector<long> starts;
        const std::vector<std::string> placed = Analyse(queries);
        for (size_t note = 0; note < placed.size(); ++note)
        {
            std::istringstream answer(placed[note]);
            long start = -1;
            double difference = 1.0;
            answer >> start >> difference;
            starts.push_back(start);
            EXPECT_LT(difference, kPlacedTolerance) << kJingleNotes[note] << " heard as its media at " << start;
            if (note > 0)
            {
                EXPECT_EQ(start - starts[note - 1], kJingleBeat) << kJingleNotes[note] << " a beat after the note before";
            }
        }
        EXPECT_EQ(starts[0] % kFrame, 0) << "the first note starts on an engine frame's first sample";
        EXPECT_GE(starts[0], FrameStart(post));
        EXPECT_LE(starts[0], FrameStart(post) + kLatencyFrames) << "heard from the post on";
        // The end-of-event callback comes in the tick that renders the frame holding the end.
        const uint32_t ended = static_cast<uint32_t>(starts[0]) + kJingleEnd;
        std::vector<long long> ends;
        std::copy_if(m_sound.jingleEnds.begin(), m_sound.jingleEnds.end(), std::back_inserter(ends),
                     [post](long long frame) { return frame >= post; });
        ASSERT_EQ(ends.size(), 1u) << "the play has ended, once";
        EXPECT_LE(FrameStart(ends[0]), ended) << "at exit + post-exit";
        EXPECT_LT(ended, FrameStart(ends[0] + 1)) << "at exit + post-exit";
        EXPECT_LE(First(Analyse({Span("peak", ended, to)})[0]), -96.0) << "silent after exit + post-exit";
    }

    // The heard and modelled level of a modulated cue's tone per engine frame over [from, to) (see
    // modulated_cue_levels.py), the cue started at each of `starts` with these per-sample gains.
    std::vector<std::vector<double>> ModulatedLevels(const char* media, const std::vector<double>& gains,
                                                     const std::string& tones, const std::vector<uint32_t>& starts,
                                                     uint32_t from, uint32_t to, const std::string& others) const
    {
        const std::string capture = WriteCapture();
        const std::string gainFile = capture + ".gains";
        std::ofstream(gainFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(gains.data()), static_cast<std::streamsize>(gains.size() * sizeof(double)));
        std::string startList;
        for (uint32_t start : starts)
            startList += (startList.empty() ? "" : ",") + std::to_string(start);
        std::istringstream output(ZkEngineTest::RunCommand(
            "/usr/bin/python3 " KP_SOURCE_DIR "/tests/Source/Game/modulated_cue_levels.py " + capture + " 2 48000 " KP_SOURCE_DIR
            "/Trindle_Ostrel/Banks/Main.bnk " + media + " " + gainFile + " " + std::to_string(kFrame) + " " + tones + " " +
            startList + " " + std::to_string(from) + " " + std::to_string(to) + " " + others));
        std::vector<std::vector<double>> levels;
        for (double heard = 0, model = 0; output >> heard >> model;)
            levels.push_back({heard, model});
        return levels;
    }
    // The hits of a layered cue against their model (layered_hit_levels.py): hits holds its input
    // lines, one per hit; a heard and a modelled level per block of each hit's measured tones.
    std::vector<std::vector<double>> LayeredHitLevels(const std::string& hits, uint32_t length, const std::string& tones) const
    {
        const std::string capture = WriteCapture();
        const std::string hitFile = capture + ".hits";
        std::ofstream(hitFile) << hits;
        std::istringstream output(ZkEngineTest::RunCommand("/usr/bin/python3 " KP_SOURCE_DIR
                                                           "/tests/Source/Game/layered_hit_levels.py " + capture +
                                                           " 2 48000 " KP_SOURCE_DIR "/Trindle_Ostrel/Banks/Main.bnk " +
                                                           std::to_string(kFrame) + " " + std::to_string(length) + " " +
                                                           tones + " < " + hitFile));
        std::vector<std::vector<double>> levels;
        for (double heard = 0, model = 0; output >> heard >> model;)
            levels.push_back({heard, model});
        return levels;
    }
    // The numpy model of a modulator (tests/SDK/.../Modulators/modulator_model.py), a line per frame
    // or per sample.
    static std::vector<std::vector<double>> ModulatorModel(const std::string& cases)
    {
        std::istringstream output(ZkEngineTest::RunCommand(
            "/usr/bin/python3 " KP_SOURCE_DIR "/tests/SDK/source/SoundEngine/ZkAudiolib/Common/Modulators/modulator_model.py '" +
            cases + "'"));
        std::vector<std::vector<double>> lines;
        for (std::string line; std::getline(output, line);)
        {
            std::istringstream numbers(line);
            lines.emplace_back();
            for (double value = 0; numbers >> value;)
                lines.back().push_back(value);
        }
        return lines;
    }
    // The launch cue's flight (SoundProject/README.md, "The launch cues fly across") for
    // launch_flight_model.py: its path, its attenuation's dry curve and the output's panning.
    static std::string LaunchFlightCase()
    {
        const ZkPositioningTest::DevicePanning panning = ZkPositioningTest::MainDevicePanning();
        std::ostringstream json;
        json << R"("bank": ")" << KP_SOURCE_DIR << R"(/Trindle_Ostrel/Banks/Main.bnk", "media": "Media/launch_1", "frame": )"
             << kFrame << R"(, "from": [-1000, 0, 500], "to": [1000, 0, 500], "frames": )" << kLaunchPathFrames
             << R"(, "curve": [0, 0, 2000, -18], "rule": )" << panning.rule << R"(, "angles": [)" << panning.angles[0]
             << ", " << panning.angles[1] << ", " << panning.angles[2] << "]";
        return json.str();
    }
    static std::string RunLaunchFlightModel(const std::string& fields)
    {
        return ZkEngineTest::RunCommand("/usr/bin/python3 " KP_SOURCE_DIR
                                        "/tests/SDK/source/SoundEngine/ZkAudiolib/Common/Positioning/launch_flight_model.py '{" +
                                        LaunchFlightCase() + ", " + fields + "}'");
    }
    // A file of the launch cue's left gain for each of its samples (raw float64).
    std::string LaunchFlightGains() const
    {
        const std::string file = WriteCapture() + ".launch_gains";
        RunLaunchFlightModel(R"("left_gains": ")" + file + "\"");
        return file;
    }
    // The launch cue started at capture frame `start`, per frame of its media: the level of its
    // tone (fitted with `tones`, its own first) heard on the left and the right, and modelled.
    // others: JSON objects of the centred cues playing meanwhile (launch_flight_model.py's "others").
    std::vector<std::vector<double>> LaunchFlightLevels(uint32_t start, const std::string& tones,
                                                        const std::string& others) const
    {
        std::istringstream output(RunLaunchFlightModel(R"("capture": ")" + WriteCapture() + R"(", "channels": 2, "start": )" +
                                                       std::to_string(start) + R"(, "tones": [)" + tones +
                                                       R"(], "others": [)" + others + "]"));
        std::vector<std::vector<double>> levels;
        for (std::vector<double> line(4); output >> line[0] >> line[1] >> line[2] >> line[3];)
            levels.push_back(line);
        return levels;
    }

    // The engine cue's modulation gain for each of its samples: its voice LFO, a 4 Hz sine at full
    // depth from phase 0 (0.5 before its first frame), at control rate, through (0, -12 dB),
    // (1, 0 dB): a ramp per frame.
    static std::vector<double> HumThrobGains()
    {
        const auto model = ModulatorModel(R"([{"kind": "lfo", "waveform": 0, "smoothing": 0, "pulse_width": 0, "phase": 0,
            "attack": 0, "depth": 100, "frequency": 4, "seed": 0, "audio": false, "frames": 1024, "buffers": 47}])");
        const double offset = std::pow(10.0, -12.0 / 20.0);
        std::vector<double> gains;
        for (uint32_t frame = 0; frame < model.size() && frame < kHumFrames; ++frame)
        {
            const double from = offset + (1.0 - offset) * (frame == 0 ? 0.5 : model[frame - 1][0]);
            const double to = offset + (1.0 - offset) * model[frame][0];
            for (uint32_t k = 0; k < kFrame; ++k)
                gains.push_back(from + (to - from) * k / kFrame);
        }
        return gains;
    }

    // The latency (1 or 2 engine frames after the post's game frame, the same for every cue) at
    // which the cue's model best matches what is heard: the largest block difference is smallest.
    // Its levels are returned. Others: the media of other cues playing meanwhile and the game
    // frames they were posted in.
    struct OtherCue
    {
        std::string media;
        long long post = 0;
        std::string gains; // a positioned cue's left gains (LaunchFlightGains); empty: the centre gain
        uint32_t start = 0; // where it starts in the capture, when known; 0: heard as late as the cue
    };
    // Keeps levels (heard and modelled, per block) as best when their largest difference, over
    // the blocks where the model is audible, is below bestError.
    static void KeepIfCloser(const std::vector<std::vector<double>>& levels, std::vector<std::vector<double>>& best,
                             double& bestError)
    {
        double error = 0.0;
        for (const auto& level : levels)
            error = std::max(error, level[1] > -60.0 ? std::fabs(level[0] - level[1]) : 0.0);
        if (!levels.empty() && error < bestError)
        {
            bestError = error;
            best = levels;
        }
    }
    std::vector<std::vector<double>> BestAlignedLevels(const char* media, const std::vector<double>& gains,
                                                       const std::string& tones, const std::vector<long long>& posts,
                                                       uint32_t fromStart, uint32_t length,
                                                       const std::vector<OtherCue>& others) const
    {
        std::vector<std::vector<double>> best;
        double bestError = 1e9;
        for (long long latency : {1, 2})
        {
            std::vector<uint32_t> starts;
            for (long long post : posts)
                starts.push_back(FrameStart(post + latency));
            std::string otherList;
            for (const OtherCue& other : others)
                otherList += (otherList.empty() ? "" : ",") + other.media + ":" +
                             std::to_string(other.start != 0 ? other.start : FrameStart(other.post + latency)) +
                             (other.gains.empty() ? "" : ":" + other.gains);
            KeepIfCloser(ModulatedLevels(media, gains, tones, starts, starts[0] + fromStart, starts[0] + length, otherList),
                         best, bestError);
        }
        return best;
    }

    kp::test::GlContext m_context{kWidth, kHeight};
    kp::test::WorkingFolder m_here{KP_SOURCE_DIR};
    kp::test::ScriptedInputDevice m_input;
    ForwardingSound m_sound;
    kp::test::HeardGame m_game{false};
    std::vector<float> m_capture;
    std::vector<uint32_t> m_frameStarts;
    long long m_frames = 0;
    bool m_stopped = false;
    bool m_watchVoices = false;
    uint32_t m_mostVoices = 0;
};
} // namespace kp::test::heard
