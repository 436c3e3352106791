// What a sound designer hears of a sound that stops being heard, for every way it gets there and
// every way it leaves, and for every behaviour below the volume threshold, its media in the bank,
// streamed, or streamed with a late first read.
//
// Ways in: a game parameter on its volume, or its bus's volume, takes it below the threshold; a
// node limit, or the engine's voice limit, gives its place to a newcomer of higher priority; or it
// starts past such a limit, a sound of higher priority holding the place; or it is posted while its
// volume is below the threshold. Ways out: what held it lets go (raised, the holder stopped);
// nothing does, and its media's time runs out; it is stopped at once, or with a fade; it is sought
// while held, then let go; its bank is unloaded (which ends it as a stop does when it reads the
// bank's memory; a streamed one plays on).
//
// Each case plays the sound once untouched (the reference), then once held from frame 5 to 12. What
// is asserted is what is heard: nothing while held; once let go, the sound back within two frames
// where its behaviour puts it (in step with the time for one that continues to play or comes back
// from the elapsed time, from its start, or where it stopped for one that resumes) and played from
// there to its media's end; the end of its event when the sound is over (a sound whose time ran out
// while held ends when the untouched one does; one that waits for its return does not end); no
// voice of it left once its event ended. A held voice is virtual and counted so, whatever sent it
// there; a sound is counted heard (not virtual) in every frame it is heard, in either play. The
// newcomer is silent, so that the capture is the sound's alone.
//
// The late first read runs in real time (ThreadedVirtualVoiceWays): offline, a source waits for its
// stream's reads, and a voice raised before its first read was never seen. In real time each
// stream's first read comes a frame or more after the one that asks for it, so the two plays begin
// up to a few frames apart and positions are read against where each began; a sound virtual from
// its start posted below the threshold has its file held back until the frame after the way out,
// so that it is heard again before its data is there.
//
// A second limit: the sound held by its group's limit, or posted below the threshold, is also in a
// second one, a parent group's limit of two ("kill on limit" or "virtual on limit") or the
// engine's voice limit of two, with the holder (posted with the sound's volume lowered, for one
// posted below the threshold, and stopped as it is raised) and another sound outside the group,
// posted while the sound is held, of lower or higher priority than the sound. The held sound takes
// no place in the second limit: the other sound, silent as well, is heard (its voice audible and
// not virtual) and its event goes on until the bank's unload ends it; the held sound is not
// killed, and comes back once what held it lets it go.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Engine/HeldFilesEngineFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include <ZK/SoundEngine/Common/ZkGameSyncCalls.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using namespace ZkBelowThresholdTest;
using ZK::SoundEngine::CZkAudioRenderer;
using ZK::SoundEngine::CZkMixContext;
using ZK::SoundEngine::CZkVoice;

constexpr ZkUniqueID kVolumeParameter = 7100;
constexpr ZkUniqueID kEffectsVolume = 1564184899; // the game's Effects bus level (Init.bnk)
constexpr ZkUniqueID kHolderNode = 231;
constexpr uint32_t kMediaSamples = 24000;         // 0.5 s: the untouched play ends in frame 23
constexpr uint32_t kSeekFrame = 8;
constexpr int32_t kSeekMs = 200;
constexpr size_t kSeekSamples = 9600;
constexpr ZkTimeMs kStopFadeMs = 100;
constexpr uint32_t kStopFadeFrames = 5;
constexpr uint32_t kGlideFrames = 2;               // a gain change may glide over a frame
constexpr uint32_t kComparedFrames = 2;
constexpr long kNoEnd = -1;
constexpr ZkUniqueID kOtherNode = 237;
constexpr uint32_t kOtherFrame = 8;                // the other sound of a second limit is posted here
constexpr uint32_t kReadJitterFrames = 3;          // how far apart two plays' streams may start in real time
constexpr uint32_t kSoundFile = 130;               // the sound's media, streamed from its own file

// Where its media lie: in the bank, streamed from a file of its own, or streamed with a late first
// read (below).
enum class Storage
{
    InMemory,
    Streamed,
    StreamedFirstReadLate,
};

bool Streams(Storage storage)
{
    return storage != Storage::InMemory;
}

enum class WayIn
{
    GameParameter,
    BusVolume,
    NodeLimit,
    VoiceLimit,
    StartPastNodeLimit,
    StartPastVoiceLimit,
    StartBelowThreshold,
};

enum class WayOut
{
    LetGo,
    MediaEnds,
    StopAtOnce,
    StopWithFade,
    Seek,
    BankUnload,
};

// What is played: the sound alone, or a continuous playlist (sample-accurate) of a 0.3-second
// item and a 1-second one (the reference's second item sounds from frame 14 to 61), held while its
// first item plays and let go while its second would.
enum class Played
{
    Sound,
    Sequence,
};

// The second limit the sound is in beside its group's.
enum class SecondLimit
{
    None,
    ParentKill,
    ParentVirtual,
    VoiceLimit,
};

// Where the other sound ranks beside the sound, and what it does below the threshold: the sound's
// behaviour, or killed there (a limit that hands it to its behaviour stops it).
enum class OtherSound
{
    Below,
    Above,
    BelowKilledBelowThreshold,
};

struct Timeline
{
    uint32_t wayIn;
    uint32_t wayOut;
    uint32_t watched;
};

constexpr Timeline kSoundTimeline{5, 12, 60};
constexpr Timeline kSequenceTimeline{3, 30, 110};

struct WaysCase
{
    WayIn in;
    WayOut out;
    Behaviour behaviour;
    Storage storage;
    Played played = Played::Sound;
    SecondLimit second = SecondLimit::None;
    OtherSound other = OtherSound::Below;

    const Timeline& Times() const { return played == Played::Sound ? kSoundTimeline : kSequenceTimeline; }
};

bool ByLimit(WayIn in)
{
    return in != WayIn::GameParameter && in != WayIn::BusVolume && in != WayIn::StartBelowThreshold;
}

bool StartsPastLimit(WayIn in)
{
    return in == WayIn::StartPastNodeLimit || in == WayIn::StartPastVoiceLimit;
}

// What a way out does to the sound. A bank's unload ends the plays that read the bank's memory: a
// streamed sound reads its own file and plays on, held still by a volume, or let go by a limit
// whose holder (in the bank's memory) the unload ended.
WayOut HeardAs(const WaysCase& c)
{
    if (c.out != WayOut::BankUnload || !Streams(c.storage))
        return c.out;
    return ByLimit(c.in) ? WayOut::LetGo : WayOut::MediaEnds;
}

// Held from its post: past a limit, or posted while its volume is below the threshold.
bool StartsHeld(WayIn in)
{
    return StartsPastLimit(in) || in == WayIn::StartBelowThreshold;
}

// In real time every stream's first read comes in a frame after the one that asks for it. A sound
// virtual from its start posted below the threshold reads nothing before it is raised (its stream
// opens then): its file is also held back, from its post to the frame after the way out, in
// either play, so that its voice is heard again before its first read comes.
bool HoldsFirstRead(const WaysCase& c)
{
    return c.storage == Storage::StreamedFirstReadLate && c.played == Played::Sound &&
           c.in == WayIn::StartBelowThreshold && c.behaviour == Behaviour::VirtualFromStart;
}

bool NodeLimited(WayIn in)
{
    return in == WayIn::NodeLimit || in == WayIn::StartPastNodeLimit;
}

// Every cell that means something: a limit takes only a sound that has a virtual behaviour or is
// killed (one that continues to play keeps its place), and a killed sound has no way out. A
// sequence is held below the threshold and let go, or not.
std::vector<WaysCase> Cases()
{
    std::vector<WaysCase> cases;
    for (Storage storage : {Storage::InMemory, Storage::Streamed})
        for (Behaviour behaviour : kAllBehaviours)
            for (WayOut out : {WayOut::LetGo, WayOut::MediaEnds})
                if (behaviour != Behaviour::Kill || out == WayOut::MediaEnds)
                    cases.push_back({WayIn::GameParameter, out, behaviour, storage, Played::Sequence});
    const WayIn ins[] = {WayIn::GameParameter, WayIn::BusVolume, WayIn::NodeLimit, WayIn::VoiceLimit,
                         WayIn::StartPastNodeLimit, WayIn::StartPastVoiceLimit};
    const WayOut outs[] = {WayOut::LetGo, WayOut::MediaEnds, WayOut::StopAtOnce, WayOut::StopWithFade, WayOut::Seek};
    for (Storage storage : {Storage::InMemory, Storage::Streamed})
        for (WayIn in : ins)
            for (Behaviour behaviour : kAllBehaviours)
            {
                if (behaviour == Behaviour::ContinueToPlay && ByLimit(in))
                    continue;
                for (WayOut out : outs)
                {
                    if (behaviour == Behaviour::Kill && out != WayOut::MediaEnds)
                        continue;
                    cases.push_back({in, out, behaviour, storage});
                }
            }
    // Posted below the threshold (held from its start), and the bank unloaded while it is held,
    // for every way in; a killed sound is gone before either.
    for (Storage storage : {Storage::InMemory, Storage::Streamed})
        for (Behaviour behaviour : kAllBehaviours)
        {
            if (behaviour != Behaviour::Kill)
                for (WayOut out : {WayOut::LetGo, WayOut::MediaEnds})
                    cases.push_back({WayIn::StartBelowThreshold, out, behaviour, storage, Played::Sequence});
            for (WayOut out : {WayOut::LetGo, WayOut::MediaEnds, WayOut::StopAtOnce, WayOut::StopWithFade,
                               WayOut::Seek, WayOut::BankUnload})
                if (behaviour != Behaviour::Kill || out == WayOut::MediaEnds)
                    cases.push_back({WayIn::StartBelowThreshold, out, behaviour, storage});
            if (behaviour == Behaviour::Kill)
                continue;
            for (WayIn in : ins)
                if (behaviour != Behaviour::ContinueToPlay || !ByLimit(in))
                    cases.push_back({in, WayOut::BankUnload, behaviour, storage});
        }
    // A second limit, for a sound held by its group's limit or by its volume from its post: held,
    // and let go or not, or its bank unloaded (which a streamed sound outlives), in memory.
    for (WayIn in : {WayIn::NodeLimit, WayIn::StartPastNodeLimit, WayIn::StartBelowThreshold})
        for (SecondLimit second : {SecondLimit::ParentKill, SecondLimit::ParentVirtual, SecondLimit::VoiceLimit})
            for (OtherSound other : {OtherSound::Below, OtherSound::Above})
                for (Behaviour behaviour : kAllBehaviours)
                    for (WayOut out : {WayOut::LetGo, WayOut::MediaEnds, WayOut::BankUnload})
                    {
                        const bool killedAndLeaves = behaviour == Behaviour::Kill && out != WayOut::MediaEnds;
                        if (behaviour == Behaviour::ContinueToPlay || killedAndLeaves)
                            continue;
                        cases.push_back({in, out, behaviour, Storage::InMemory, Played::Sound, second, other});
                        if (out == WayOut::BankUnload)
                            cases.push_back({in, out, behaviour, Storage::Streamed, Played::Sound, second, other});
                    }
    // The engine's voice limit hands the other sound to its own behaviour: one killed below the
    // threshold would end.
    for (WayIn in : {WayIn::NodeLimit, WayIn::StartPastNodeLimit, WayIn::StartBelowThreshold})
        for (Behaviour behaviour : kAllBehaviours)
            if (IsVirtual(behaviour))
                cases.push_back({in, WayOut::LetGo, behaviour, Storage::InMemory, Played::Sound,
                                 SecondLimit::VoiceLimit, OtherSound::BelowKilledBelowThreshold});
    return cases;
}

// The rows of the late first read, in real time: every way in with each behaviour, let go (killed:
// its media's end); a sound posted below the threshold also left by every other way; a sequence
// lowered, or posted below the threshold; and every second limit, for a sound held by its group's
// limit or posted below the threshold.
std::vector<WaysCase> LateFirstReadCases()
{
    constexpr Storage late = Storage::StreamedFirstReadLate;
    constexpr Behaviour virtualBehaviours[] = {Behaviour::VirtualFromStart, Behaviour::VirtualFromElapsedTime,
                                               Behaviour::VirtualResume};
    std::vector<WaysCase> cases;
    for (WayIn in : {WayIn::GameParameter, WayIn::BusVolume, WayIn::NodeLimit, WayIn::VoiceLimit,
                     WayIn::StartPastNodeLimit, WayIn::StartPastVoiceLimit, WayIn::StartBelowThreshold})
        for (Behaviour behaviour : kAllBehaviours)
        {
            if (behaviour == Behaviour::ContinueToPlay && ByLimit(in))
                continue;
            if (behaviour == Behaviour::Kill)
            {
                cases.push_back({in, WayOut::MediaEnds, behaviour, late});
                continue;
            }
            cases.push_back({in, WayOut::LetGo, behaviour, late});
            if (in == WayIn::StartBelowThreshold)
                for (WayOut out : {WayOut::MediaEnds, WayOut::StopAtOnce, WayOut::StopWithFade, WayOut::Seek,
                                   WayOut::BankUnload})
                    cases.push_back({in, out, behaviour, late});
        }
    for (WayIn in : {WayIn::GameParameter, WayIn::StartBelowThreshold})
        for (Behaviour behaviour : kAllBehaviours)
            if (behaviour != Behaviour::Kill)
                cases.push_back({in, WayOut::LetGo, behaviour, late, Played::Sequence});
    for (WayIn in : {WayIn::NodeLimit, WayIn::StartPastNodeLimit, WayIn::StartBelowThreshold})
        for (SecondLimit second : {SecondLimit::ParentKill, SecondLimit::ParentVirtual, SecondLimit::VoiceLimit})
            for (OtherSound other : {OtherSound::Below, OtherSound::Above})
                for (Behaviour behaviour : virtualBehaviours)
                    if (in == WayIn::StartBelowThreshold || behaviour == Behaviour::VirtualFromStart)
                        cases.push_back({in, WayOut::LetGo, behaviour, late, Played::Sound, second, other});
    return cases;
}

// The parent group of a second limit, with the other sound (silent, priority 40 or 60: below or
// above the sound's 50, and the sound's behaviour or killed below the threshold) and its event
// "Play_Other"; the group's limit of two for a parent's limit.
std::string SecondLimitItems(const WaysCase& c)
{
    if (c.second == SecondLimit::None)
        return "";
    const char* limit = c.second == SecondLimit::ParentKill      ? R"("max_instances": 2, "limit_flags": 4, )"
                        : c.second == SecondLimit::ParentVirtual ? R"("max_instances": 2, "limit_flags": 6, )"
                                                                 : "";
    const char* priority = c.other == OtherSound::Above ? "60" : "40";
    const Behaviour behaviour = c.other == OtherSound::BelowKilledBelowThreshold ? Behaviour::Kill : c.behaviour;
    return std::string(R"(,
            {"type": "sound", "id": 237, "media": 131, "limit_flags": 16, )") +
           BehaviourKeys(behaviour) + R"(, "behaviour": 1, "props": {"priority": )" + priority + R"(}},
            {"type": "group", "id": 241, "bus": "Effects", )" +
           limit + R"("children": [240, 237]},
            {"type": "action", "id": 333, "action": "play", "target": 237},
            {"type": "event", "id": "Play_Other", "actions": [333]})";
}

// "Play_Sound": a 0.5-second tone with noise on the Effects bus whose volume follows a game
// parameter (-120 dB at 0, 0 dB at 100), with the behaviour; "Play_Holder": a silent sound of
// higher priority. Both in a group that holds one play at most for a node limit.
std::string WaysBank(const WaysCase& c)
{
    const bool streamed = Streams(c.storage);
    const std::string media = R"({"id": 130, "wave": {"rate": 48000, "channels": 1, "frames": )" +
                              std::to_string(kMediaSamples) +
                              R"(, "parts": [{"tone": 700, "amp": 0.3}, {"noise": 0.1, "seed": 5}]}})";
    const auto item = [](uint32_t id, const char* seconds, int hz) {
        return R"({"id": )" + std::to_string(id) + R"(, "wave": {"rate": 48000, "channels": 1, "seconds": )" +
               seconds + R"(, "parts": [{"tone": )" + std::to_string(hz) +
               R"(, "amp": 0.3}, {"noise": 0.1, "seed": 7}]}})";
    };
    const std::string items = item(132, "0.3", 500) + ", " + item(133, "1.0", 900);
    const std::string holder =
        R"({"id": 131, "wave": {"rate": 48000, "channels": 1, "seconds": 2.0, "parts": [{"tone": 700, "amp": 0.0}]}})";
    const std::string groupLimit = NodeLimited(c.in) ? R"("max_instances": 1, "limit_flags": 6, )" : "";
    const std::string keys = std::string(streamed ? R"("stream_type": 2, )" : "") + R"("limit_flags": 16, )" +
                             BehaviourKeys(c.behaviour) + R"(, "rtpc": [{"parameter": )" +
                             std::to_string(kVolumeParameter) +
                             R"(, "target": 0, "curve": 1, "points": [[0, -120], [100, 0]]}])";
    return std::string(R"({"name": "VirtualWays.bnk", )") +
           (streamed ? R"("streamed": [)" + media + ", " + items + R"(], "media": [)" + holder + "]"
                     : R"("media": [)" + media + ", " + items + ", " + holder + "]") +
           R"(, "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
          {"tag": "HIRC", "items": [
            {"type": "sound", "id": 230, "media": 130, )" + keys + R"(},
            {"type": "sound", "id": 235, "media": 132, )" + keys + R"(},
            {"type": "sound", "id": 236, "media": 133, )" + keys + R"(},
            {"type": "playlist", "id": 234, "children": [235, 236], "continuous": true, "transition_kind": 0},
            {"type": "sound", "id": 231, "media": 131, "behaviour": 1, "props": {"priority": 80}},
            {"type": "group", "id": 240, "bus": "Effects", )" +
           groupLimit + R"("children": [230, 231, 234]},
            {"type": "action", "id": 330, "action": "play", "target": 230},
            {"type": "event", "id": "Play_Sound", "actions": [330]},
            {"type": "action", "id": 331, "action": "play", "target": 231},
            {"type": "event", "id": "Play_Holder", "actions": [331]},
            {"type": "action", "id": 332, "action": "play", "target": 234},
            {"type": "event", "id": "Play_Sequence", "actions": [332]})" + SecondLimitItems(c) + "]}]}";
}

// What one play left: channel 0 from the post on, the frame in which its event ended (kNoEnd: not
// within the watched frames), and how its voice stood in the frame before the way out.
struct PlayRecord
{
    std::vector<float> left;
    long endFrame = kNoEnd;
    bool heldVoice = false;
    bool heldAudible = false;
    bool heldCountedVirtual = false;
    bool voiceLeftAfterEnd = false;
    // The first frame in which the sound was heard while its play was counted virtual (kNoEnd:
    // none).
    long heardCountedVirtualFrame = kNoEnd;
    // The other sound of a second limit: the first frame from its post on (a glide after it) in
    // which it was not heard (no voice, a voice not audible or counted virtual), and its event's end.
    long otherUnheardFrame = kNoEnd;
    long otherEndFrame = kNoEnd;
};

// The engine the table runs on, offline: the game's frames rendered one by one on the test's
// thread, a source waiting for its stream's reads (the capture callback of the main output keeps
// every frame, one that reached no bus as silence).
class OfflineBench : public FirstSound
{
protected:
    void StartBench(const std::string& bank)
    {
        ASSERT_NO_FATAL_FAILURE(StartDeviceForStreams(1024 * 1024));
        ASSERT_NO_FATAL_FAILURE(WriteBankWithLooseFiles("VirtualWays.bnk", bank));
        ASSERT_NO_FATAL_FAILURE(Start("VirtualWays.bnk"));
        undeliveredFramesAsSilence = true;
    }
    void Frame() { ASSERT_NO_FATAL_FAILURE(RenderFrames(1)); }
    void ClearCapture() { captured.clear(); }
    std::vector<float> CaptureLeft() const { return Left(); }
    // A source waits for its reads: a file is never late.
    void HoldFile(uint32_t, bool) {}

    // The bank unloaded. The call returns once the engine has let the bank go, rendering frames
    // meanwhile while its sounds still read its media: those keep their places in the capture
    // (as silence when nothing reached the device). The frames rendered are returned.
    long UnloadTheBank()
    {
        const uint32_t before = ZK::SoundEngine::EngineEvents::FramesRendered();
        const size_t delivered = frameOffsets.size();
        EXPECT_EQ(UnloadBank("VirtualWays.bnk", nullptr), ZK_Success);
        const uint32_t rendered = ZK::SoundEngine::EngineEvents::FramesRendered() - before;
        const size_t silent = rendered - (frameOffsets.size() - delivered);
        for (size_t i = 0; i < silent; ++i)
        {
            frameOffsets.push_back(captured.size() / channels);
            captured.insert(captured.end(), size_t{channels} * kFrames, 0.0f);
        }
        return static_cast<long>(rendered);
    }
    void AwaitUnload() {}
};

// The engine the table runs on in real time: heard on a virtual speaker, each frame rendered on
// the test's thread as the speaker makes room for it, so that a source whose stream has not read
// yet goes on without its data; the files served by a deferred stream device (its I/O thread) over
// a hook whose reads complete before each frame, but for a file the table holds back.
class RealTimeBench : public ZkHeldFilesTest::HeldFilesEngineTest
{
protected:
    void StartBench(const std::string& bank)
    {
        ASSERT_NO_FATAL_FAILURE(StartWithBank("VirtualWays.bnk", bank, false));
        ASSERT_EQ(ZK::SoundEngine::RegisterGameObj(kEmitter, "Emitter"), ZK_Success);
    }
    void Frame()
    {
        ASSERT_NO_FATAL_FAILURE(HeldFilesEngineTest::Frame());
        const std::vector<float> left = TakeLeft();
        m_left.insert(m_left.end(), left.begin(), left.end());
    }
    void ClearCapture()
    {
        TakeLeft();
        m_left.clear();
    }
    std::vector<float> CaptureLeft() const { return m_left; }
    void HoldFile(uint32_t file, bool held) { m_hook.HoldFile(file, held); }

    // The bank unloaded: the engine lets it go over the frames the table renders next (no thread
    // of the engine's own would render the frames a waiting call needs). No frame is rendered here.
    long UnloadTheBank()
    {
        m_unloaded = false;
        EXPECT_EQ(ZK::SoundEngine::UnloadBank("VirtualWays.bnk", nullptr, &OnUnloaded, this), ZK_Success);
        m_unloading = true;
        return 0;
    }
    // Frames until an unload asked for is done, within a bound.
    void AwaitUnload()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (m_unloading && !m_unloaded.load())
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the bank's unload never ended";
            ASSERT_NO_FATAL_FAILURE(Frame());
        }
        m_unloading = false;
    }

private:
    static void OnUnloaded(ZkBankID, const void*, ZKRESULT, void* cookie)
    {
        static_cast<RealTimeBench*>(cookie)->m_unloaded = true;
    }

    std::vector<float> m_left;
    std::atomic<bool> m_unloaded{false};
    bool m_unloading = false;
};

// The table, played on a bench.
template <typename Bench>
class WaysTable : public Bench, public ::testing::WithParamInterface<WaysCase>
{
protected:
    void SetUp() override
    {
        Bench::SetUp();
        const WaysCase& c = this->GetParam();
        ASSERT_NO_FATAL_FAILURE(this->StartBench(WaysBank(c)));
        if (c.in == WayIn::VoiceLimit || c.in == WayIn::StartPastVoiceLimit)
        {
            ASSERT_EQ(SetMaxNumVoicesLimit(1), ZK_Success);
        }
        if (c.second == SecondLimit::VoiceLimit)
        {
            ASSERT_EQ(SetMaxNumVoicesLimit(2), ZK_Success);
        }
        ASSERT_EQ(SetRTPCValue(kVolumeParameter, 100.0f), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(this->Frame());
    }

    // The voice of what is played (not the holder's, nor the other sound's of a second limit), or null.
    static CZkVoice* SoundVoice()
    {
        for (uint32_t i = 0; i < CZkAudioRenderer::VoiceCount(); ++i)
        {
            CZkVoice* voice = CZkAudioRenderer::VoiceAt(i);
            if (voice->MainSource() != nullptr && voice->MainSource()->Instance() != nullptr &&
                voice->MainSource()->Instance()->GetNodeID() != kHolderNode &&
                voice->MainSource()->Instance()->GetNodeID() != kOtherNode)
                return voice;
        }
        return nullptr;
    }

    // The voice of the node, or null.
    static CZkVoice* VoiceOf(ZkUniqueID node)
    {
        for (uint32_t i = 0; i < CZkAudioRenderer::VoiceCount(); ++i)
        {
            CZkVoice* voice = CZkAudioRenderer::VoiceAt(i);
            if (voice->MainSource() != nullptr && voice->MainSource()->Instance() != nullptr &&
                voice->MainSource()->Instance()->GetNodeID() == node)
                return voice;
        }
        return nullptr;
    }

    static bool Heard(const CZkVoice* voice)
    {
        return voice != nullptr && (voice->Flags() & CZkMixContext::kFlagAudible) != 0 &&
               !voice->MainSource()->Instance()->IsCountedVirtual();
    }

    static void OnOtherEnd(ZkCallbackType type, ZkCallbackInfo* info)
    {
        auto& self = *static_cast<WaysTable*>(info->cookie);
        if (type == ZkCallbackType_EndOfEvent && self.m_otherEndFrame == kNoEnd)
            self.m_otherEndFrame = self.m_frame;
    }

    static void OnEnd(ZkCallbackType type, ZkCallbackInfo* info)
    {
        auto& self = *static_cast<WaysTable*>(info->cookie);
        if (type == ZkCallbackType_EndOfEvent && self.m_endFrame == kNoEnd)
            self.m_endFrame = self.m_frame;
    }

    void Hold(bool held)
    {
        const WaysCase& c = this->GetParam();
        const WayIn in = c.in;
        if (in == WayIn::StartBelowThreshold && c.second != SecondLimit::None)
        {
            // The holder fills the second limit with the other sound, but for the sound's place.
            if (held)
                m_holder = PostEvent("Play_Holder", kEmitter);
            else
                StopPlayingID(m_holder);
            ASSERT_NE(m_holder, 0u);
        }
        if (in == WayIn::GameParameter || in == WayIn::StartBelowThreshold)
        {
            ASSERT_EQ(SetRTPCValue(kVolumeParameter, held ? 0.0f : 100.0f), ZK_Success);
        }
        else if (in == WayIn::BusVolume)
        {
            ASSERT_EQ(SetRTPCValue(kEffectsVolume, held ? 0.0f : 100.0f), ZK_Success);
        }
        else if (held && !StartsPastLimit(in))
        {
            m_holder = PostEvent("Play_Holder", kEmitter);
            ASSERT_NE(m_holder, 0u);
        }
        else if (!held)
            StopPlayingID(m_holder);
    }

    PlayRecord Play(bool untouched)
    {
        const WaysCase& c = this->GetParam();
        PlayRecord record;
        this->ClearCapture();
        m_endFrame = kNoEnd;
        m_otherEndFrame = kNoEnd;
        m_holder = 0;
        const Timeline& times = c.Times();
        // The first read of a late file comes in the frame after the way out, in either play.
        const bool lateRead = HoldsFirstRead(c);
        if (lateRead)
            this->HoldFile(kSoundFile, true);
        if (!untouched && StartsPastLimit(c.in))
        {
            m_holder = PostEvent("Play_Holder", kEmitter);
            EXPECT_NE(m_holder, 0u);
        }
        if (!untouched && c.in == WayIn::StartBelowThreshold)
        {
            EXPECT_NO_FATAL_FAILURE(Hold(true));
        }
        const char* event = c.played == Played::Sound ? "Play_Sound" : "Play_Sequence";
        const ZkPlayingID sound = PostEvent(event, kEmitter, ZkCallbackType_EndOfEvent, &OnEnd, this);
        EXPECT_NE(sound, 0u);
        for (m_frame = 0; m_frame < static_cast<long>(times.watched); ++m_frame)
        {
            const auto frame = static_cast<uint32_t>(m_frame);
            if (!untouched && frame == times.wayIn && !StartsHeld(c.in))
            {
                EXPECT_NO_FATAL_FAILURE(Hold(true));
            }
            if (!untouched && frame == kOtherFrame && c.second != SecondLimit::None)
            {
                EXPECT_NE(PostEvent("Play_Other", kEmitter, ZkCallbackType_EndOfEvent, &OnOtherEnd, this), 0u);
            }
            if (!untouched && frame == kSeekFrame && c.out == WayOut::Seek)
            {
                EXPECT_EQ(SeekOnEvent("Play_Sound", kEmitter, kSeekMs), ZK_Success);
            }
            if (lateRead && frame == times.wayOut + 1)
                this->HoldFile(kSoundFile, false);
            if (!untouched && frame == times.wayOut)
            {
                const CZkVoice* voice = SoundVoice();
                record.heldVoice = voice != nullptr;
                record.heldAudible = voice != nullptr && (voice->Flags() & CZkMixContext::kFlagAudible) != 0;
                record.heldCountedVirtual = voice != nullptr && voice->MainSource()->Instance()->IsCountedVirtual();
                switch (c.out)
                {
                case WayOut::LetGo:
                case WayOut::Seek: EXPECT_NO_FATAL_FAILURE(Hold(false)); break;
                case WayOut::StopAtOnce: StopPlayingID(sound); break;
                case WayOut::StopWithFade: StopPlayingID(sound, kStopFadeMs); break;
                case WayOut::MediaEnds: break;
                case WayOut::BankUnload: m_frame += this->UnloadTheBank(); break;
                }
            }
            EXPECT_NO_FATAL_FAILURE(this->Frame());
            const CZkVoice* voice = SoundVoice();
            if (m_endFrame != kNoEnd && voice != nullptr)
                record.voiceLeftAfterEnd = true;
            // Heard in this frame (the frame the capture ends with), its voice still there: it is
            // counted heard in every limit.
            const std::vector<float> left = this->CaptureLeft();
            const bool sounded = left.size() >= kFrames && !Silent(left, left.size() - kFrames, left.size());
            if (sounded && voice != nullptr && voice->MainSource()->Instance()->IsCountedVirtual() &&
                record.heardCountedVirtualFrame == kNoEnd)
                record.heardCountedVirtualFrame = m_frame;
            if (!untouched && c.second != SecondLimit::None && frame >= kOtherFrame + kGlideFrames &&
                record.otherUnheardFrame == kNoEnd && !Heard(VoiceOf(kOtherNode)))
                record.otherUnheardFrame = m_frame;
        }
        record.otherEndFrame = m_otherEndFrame;
        record.left = this->CaptureLeft();
        record.endFrame = m_endFrame;
        StopAll();
        EXPECT_EQ(SetRTPCValue(kVolumeParameter, 100.0f), ZK_Success);
        EXPECT_EQ(SetRTPCValue(kEffectsVolume, 100.0f), ZK_Success);
        if (lateRead)
            this->HoldFile(kSoundFile, false);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_NO_FATAL_FAILURE(this->Frame());
        EXPECT_NO_FATAL_FAILURE(this->AwaitUnload());
        return record;
    }

    void RunTheCase();

    long m_frame = 0;
    long m_endFrame = kNoEnd;
    long m_otherEndFrame = kNoEnd;
    ZkPlayingID m_holder = 0;
};

template <typename Bench>
void WaysTable<Bench>::RunTheCase()
{
    const WaysCase& c = this->GetParam();
    const Timeline& times = c.Times();
    const PlayRecord reference = Play(true);
    const PlayRecord heard = Play(false);
    ASSERT_EQ(heard.left.size(), reference.left.size());
    // Heard from its post; a stream read in real time from its first read on, which comes up to a
    // few frames after the post, or after the way out where its file is held back.
    const bool lateStart = c.storage == Storage::StreamedFirstReadLate;
    const size_t firstHeard = HoldsFirstRead(c) ? reference.left.size()
                              : lateStart                                    ? size_t{kReadJitterFrames + 1} * kFrames
                                                                             : kFrames;
    ASSERT_FALSE(Silent(reference.left, 0, firstHeard)) << "the untouched sound was not heard";
    ASSERT_NE(reference.endFrame, kNoEnd) << "the untouched sound's event did not end";
    EXPECT_EQ(reference.heardCountedVirtualFrame, kNoEnd) << "the untouched sound heard, but counted virtual";
    EXPECT_EQ(heard.heardCountedVirtualFrame, kNoEnd) << "the sound heard, but counted virtual";
    EXPECT_FALSE(heard.voiceLeftAfterEnd) << "a voice of the sound outlived its event";

    const size_t heldFrom = StartsHeld(c.in) ? 0 : size_t{times.wayIn + kGlideFrames} * kFrames;
    const size_t wayOut = size_t{times.wayOut} * kFrames;
    const size_t stopped = StartsHeld(c.in) ? 0 : size_t{times.wayIn + 1} * kFrames;
    ASSERT_TRUE(Silent(heard.left, heldFrom, wayOut)) << "heard while held";
    if (c.second != SecondLimit::None && c.out == WayOut::BankUnload)
    {
        // The other sound reads the bank's memory: heard up to the unload, which ends it.
        EXPECT_TRUE(heard.otherUnheardFrame == kNoEnd || heard.otherUnheardFrame > static_cast<long>(times.wayOut))
            << "the other sound, which has room, was not heard from frame " << heard.otherUnheardFrame;
        EXPECT_NE(heard.otherEndFrame, kNoEnd) << "the other sound's event did not end with its bank";
        EXPECT_LE(heard.otherEndFrame, static_cast<long>(times.wayOut + kGlideFrames))
            << "the other sound's event ended late after its bank's unload";
    }
    else if (c.second != SecondLimit::None)
    {
        EXPECT_EQ(heard.otherUnheardFrame, kNoEnd) << "the other sound, which has room, was not heard";
        EXPECT_EQ(heard.otherEndFrame, kNoEnd) << "the other sound's event ended";
    }

    if (c.behaviour == Behaviour::Kill)
    {
        EXPECT_TRUE(Silent(heard.left, heldFrom, heard.left.size())) << "a killed sound sounds again";
        EXPECT_NE(heard.endFrame, kNoEnd) << "a killed sound's event never ended";
        EXPECT_LE(heard.endFrame, static_cast<long>(StartsHeld(c.in) ? kGlideFrames : times.wayIn + kGlideFrames))
            << "a killed sound's event ended late";
        return;
    }
    const bool isVirtual = IsVirtual(c.behaviour);
    EXPECT_TRUE(heard.heldVoice) << "no voice while held";
    EXPECT_FALSE(heard.heldAudible) << "the held voice counts as heard";
    EXPECT_EQ(heard.heldCountedVirtual, isVirtual) << "the held voice is not counted as its behaviour says";

    const bool late = c.storage == Storage::StreamedFirstReadLate;
    const bool followsTime = c.behaviour == Behaviour::ContinueToPlay || c.behaviour == Behaviour::VirtualFromElapsedTime;
    switch (HeardAs(c))
    {
    case WayOut::StopAtOnce:
    case WayOut::StopWithFade:
    case WayOut::BankUnload:
    {
        EXPECT_TRUE(Silent(heard.left, heldFrom, heard.left.size())) << "heard after its stop";
        const long allowed = static_cast<long>(times.wayOut + kGlideFrames +
                                               (c.out == WayOut::StopWithFade ? kStopFadeFrames : 0));
        EXPECT_NE(heard.endFrame, kNoEnd) << "a stopped sound's event never ended";
        EXPECT_LE(heard.endFrame, allowed) << "a stopped sound's event ended late";
        return;
    }
    case WayOut::MediaEnds:
        EXPECT_TRUE(Silent(heard.left, heldFrom, heard.left.size())) << "heard while held";
        if (followsTime)
        {
            EXPECT_NEAR(heard.endFrame, reference.endFrame, 1 + (late ? kReadJitterFrames : 0))
                << "a sound whose time ran out while held did not end with the untouched one";
        }
        else
        {
            EXPECT_EQ(heard.endFrame, kNoEnd) << "a sound that waits for its return ended";
        }
        return;
    case WayOut::LetGo:
    case WayOut::Seek:
        break;
    }

    // Back within a glide of its release (and of its late read): the first frame that sounds.
    size_t back = wayOut;
    while (back < heard.left.size() && Silent(heard.left, back, back + kFrames))
        back += kFrames;
    const size_t readLate = late ? size_t{kReadJitterFrames} * kFrames : 0;
    ASSERT_LE(back, wayOut + size_t{kGlideFrames} * kFrames + readLate) << "not heard again once let go";
    const size_t compared = back + kFrames;
    const size_t count = size_t{kComparedFrames} * kFrames;
    const long found = FoundAt(heard.left, reference.left, compared, count);
    const bool sought = c.out == WayOut::Seek;
    // Where its media stands at the compared stretch, as its behaviour puts it: a position in its
    // media, found in the untouched play where that play's media began (its first frame that
    // sounds: the frame of its post, or of its first read in real time). A sound that follows the
    // time stands where the time since its own beginning puts it; one held from its post began,
    // unheard, where its first read came, as far from the untouched play's as two plays' reads
    // may lie apart.
    const auto beganAt = [](const std::vector<float>& left) { return StartOfSound(left, 0) / kFrames * kFrames; };
    const long referenceBegan = static_cast<long>(beganAt(reference.left));
    const bool beganUnheard = StartsHeld(c.in);
    const long heardBegan = beganUnheard ? referenceBegan : static_cast<long>(beganAt(heard.left));
    long position = 0;
    long tolerance = 0;
    switch (c.behaviour)
    {
    case Behaviour::VirtualFromStart:
        // From its start, or from where a seek made while it was held puts it.
        position = static_cast<long>(compared - back + (sought ? kSeekSamples : 0));
        break;
    case Behaviour::VirtualResume:
        position = static_cast<long>(compared - back) + (sought ? static_cast<long>(kSeekSamples)
                                                                : static_cast<long>(stopped) -
                                                                      (beganUnheard ? 0 : heardBegan));
        // A voice that went virtual while heard stopped in the frame that glided out.
        tolerance = sought || StartsHeld(c.in) ? 0 : static_cast<long>(kFrames);
        break;
    default:
        position = sought ? static_cast<long>(kSeekSamples + (compared - size_t{kSeekFrame} * kFrames))
                          : static_cast<long>(compared) - heardBegan;
        // In step with the time, less than a block off (a stream's blocks end where its buffers
        // do; a seek takes effect in the frame after its call).
        tolerance = static_cast<long>(kFrames + (beganUnheard ? readLate : 0));
        break;
    }
    // In real time a sequence's next item waits for its first read: where the compared stretch lies
    // in the second item, the two plays' gaps before it may differ by as much.
    const long gapsApart = late && c.played == Played::Sequence ? static_cast<long>(readLate) : 0;
    if (c.behaviour != Behaviour::VirtualFromStart && !sought)
        tolerance += gapsApart;
    const long expected = position + referenceBegan;
    const std::string where = "back at sample " + std::to_string(back) + ", found at " + std::to_string(found) +
                              " of the untouched play (-1: nowhere), expected " + std::to_string(expected);
    ASSERT_NE(found, -1) << where;
    EXPECT_LE(std::labs(found - expected), tolerance) << where;
    // From there to its media's end, and its event ends with it.
    const size_t referenceEnd = EndOfSound(reference.left);
    const size_t heardEnd = EndOfSound(heard.left);
    EXPECT_LE(std::labs(static_cast<long>(heardEnd - compared) - (static_cast<long>(referenceEnd) - found)), gapsApart)
        << "not played to its media's end: " << where << ", ends at " << heardEnd;
    ASSERT_NE(heard.endFrame, kNoEnd) << "its event never ended";
    EXPECT_GE(heard.endFrame, static_cast<long>(heardEnd / kFrames)) << "its event ended before its sound";
    EXPECT_LE(heard.endFrame, static_cast<long>(heardEnd / kFrames + kGlideFrames)) << "its event ended late";
}

class VirtualVoiceWays : public WaysTable<OfflineBench>
{
};

// The rows whose sound streams with a late first read: the stream's I/O thread reads while the
// engine renders in real time.
class ThreadedVirtualVoiceWays : public WaysTable<RealTimeBench>
{
};

TEST_P(VirtualVoiceWays, ASoundThatStopsBeingHeardLeavesByEveryWayAsItsBehaviourSays)
{
    RunTheCase();
}

TEST_P(ThreadedVirtualVoiceWays, ASoundThatStopsBeingHeardLeavesByEveryWayAsItsBehaviourSays)
{
    RunTheCase();
}

std::string CaseName(const ::testing::TestParamInfo<WaysCase>& info)
{
    static const char* const ins[] = {"GameParameter", "BusVolume", "NodeLimit", "VoiceLimit", "StartPastNodeLimit",
                                      "StartPastVoiceLimit", "StartBelowThreshold"};
    static const char* const outs[] = {"LetGo", "MediaEnds", "StopAtOnce", "StopWithFade", "Seek", "BankUnload"};
    static const char* const storages[] = {"InMemory", "Streamed", "StreamedFirstReadLate"};
    const WaysCase& c = info.param;
    return std::string(c.played == Played::Sequence ? "Sequence" : "") + ins[static_cast<int>(c.in)] +
           outs[static_cast<int>(c.out)] + BehaviourName(c.behaviour) + storages[static_cast<int>(c.storage)];
}

// A case with a second limit names it, and the other sound.
std::string NameWithSecondLimit(const ::testing::TestParamInfo<WaysCase>& info)
{
    static const char* const seconds[] = {"", "ParentKill", "ParentVirtual", "VoiceLimit"};
    static const char* const others[] = {"Below", "Above", "BelowKilledBelowThreshold"};
    const WaysCase& c = info.param;
    if (c.second == SecondLimit::None)
        return CaseName(info);
    return CaseName(info) + "With" + seconds[static_cast<int>(c.second)] + others[static_cast<int>(c.other)];
}

// The offline cases without a second limit, or those with one: two suites, so that a suite run
// whole in one process stays well within a test's time.
std::vector<WaysCase> CasesWithASecondLimit(bool withSecond)
{
    std::vector<WaysCase> kept;
    for (const WaysCase& c : Cases())
        if ((c.second != SecondLimit::None) == withSecond)
            kept.push_back(c);
    return kept;
}

INSTANTIATE_TEST_SUITE_P(WaysInAndOut, VirtualVoiceWays, ::testing::ValuesIn(CasesWithASecondLimit(false)),
                         NameWithSecondLimit);
INSTANTIATE_TEST_SUITE_P(WaysWithASecondLimit, VirtualVoiceWays, ::testing::ValuesIn(CasesWithASecondLimit(true)),
                         NameWithSecondLimit);
INSTANTIATE_TEST_SUITE_P(ThreadedFirstReadLate, ThreadedVirtualVoiceWays, ::testing::ValuesIn(LateFirstReadCases()),
                         NameWithSecondLimit);
} // namespace
