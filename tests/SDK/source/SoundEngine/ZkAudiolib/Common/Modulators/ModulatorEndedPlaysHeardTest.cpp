// A note-scope modulator instance that outlives many plays keeps only the records of the plays that
// can still sound. Through the running engine with offline rendering: one MIDI post strikes note
// 60 (the sound's root note) once a frame on a sound of four frames under a note-scope LFO (an LFO
// never ends by itself), so four plays always sound and every strike joins the one instance of the
// note. However many strikes came, the instance holds no more records than the plays that sound,
// and the engine holds no more memory blocks than after the first strikes.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Modulators/CZkModulatorInstance.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorLinks.h"
#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"

#include <ZK/SoundEngine/Common/ZkIdFromName.h>
#include <ZK/SoundEngine/Common/ZkMidiTypes.h>

#include <algorithm>

namespace
{
using namespace ZkFirstSoundTest;
using ZK::SoundEngine::CZkActiveInstances;
using ZK::SoundEngine::CZkModulatorInstance;
using ZK::SoundEngine::CZkPlayingInstance;

constexpr uint8_t kNote = 60;
constexpr uint32_t kSoundFrames = 4;  // each play sounds four frames
constexpr uint32_t kWarmUpStrikes = 8; // the engine's lists have grown to what four plays need
// Blocks that may come and go with the plays of one frame (their voices start and end at
// different points of the frame); far fewer than a block a strike.
constexpr int64_t kBlockSlack = 16;

class ModulatorEndedPlaysHeard : public FirstSound
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        const std::string frames = std::to_string(kSoundFrames * kFrames);
        ASSERT_NO_FATAL_FAILURE(WriteBankFile("Struck.bnk", R"({"name": "Struck.bnk",
            "media": [{"id": 150, "wave": {"rate": 48000, "channels": 1, "frames": )" + frames + R"(,
                                           "parts": [{"tone": 440, "amp": 0.3}]}}],
            "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
              {"tag": "HIRC", "items": [
                {"type": "lfo", "id": 450, "props": {"scope": 1, "lfo_frequency": 1.0, "lfo_depth": 100}},
                {"type": "sound", "id": 251, "media": 150, "bus": "Effects",
                 "midi": {"play_mode": 1, "key_tracking": true, "root_note": 60},
                 "rtpc": [{"parameter": 450, "parameter_type": 2, "target": 0, "points": [[0, 0], [1, 0]]}]},
                {"type": "action", "id": 351, "action": "play", "target": 251},
                {"type": "event", "id": "Play_Struck", "actions": [351]}]}]})"));
    }

    // The playing instances that sound (not stopped), and the note instance their links hold.
    static uint32_t Sounding(const CZkModulatorInstance*& instance)
    {
        uint32_t sounding = 0;
        instance = nullptr;
        for (CZkPlayingInstance* at = CZkActiveInstances::First(); at != nullptr; at = at->pNextActive)
        {
            if (at->IsDead() || at->IsKilled())
                continue;
            ++sounding;
            const ZK::SoundEngine::CZkModulatorLinks* links = at->ModulatorLinks().links;
            if (links != nullptr && links->Head() != nullptr)
                instance = links->Head()->instance;
        }
        return sounding;
    }
};

TEST_F(ModulatorEndedPlaysHeard, RecordsHeldStayBoundedByThePlaysThatSound)
{
    for (uint32_t strikes : {50u, 500u, 5000u})
    {
        SCOPED_TRACE(strikes);
        ASSERT_NO_FATAL_FAILURE(Start("Struck.bnk"));
        ASSERT_EQ(ZK::SoundEngine::UnregisterCaptureCallback(&Capture, 0, this), ZK_Success);
        const ZkUniqueID event = ZK::SoundEngine::GetIDFromString("Play_Struck");
        ZkPlayingID post = 0;
        const CZkModulatorInstance* shared = nullptr;
        int64_t warmBlocks = 0;
        uint32_t mostRecordsOverSounding = 0;
        for (uint32_t strike = 0; strike < strikes; ++strike)
        {
            ZkMIDIPost note;
            note.event.type = ZkMidiEventType_NoteOn;
            note.event.channel = 0;
            note.event.data[0] = kNote;
            note.event.data[1] = 100;
            note.offset = 0;
            post = ZK::SoundEngine::PostMIDIOnEvent(event, kEmitter, &note, 1, false, 0, nullptr, nullptr, post);
            ASSERT_NE(post, 0u);
            ASSERT_NO_FATAL_FAILURE(RenderFrames(1));

            const CZkModulatorInstance* instance = nullptr;
            const uint32_t sounding = Sounding(instance);
            ASSERT_NE(instance, nullptr) << "strike " << strike;
            if (strike == 0)
                shared = instance;
            ASSERT_EQ(instance, shared) << "every strike joins the note's one instance";
            const uint32_t records = instance->OwnerRecords().Length();
            mostRecordsOverSounding = std::max(mostRecordsOverSounding, records > sounding ? records - sounding : 0);
            if (strike + 1 == kWarmUpStrikes)
                warmBlocks = EngineBlocks();
        }
        const CZkModulatorInstance* instance = nullptr;
        EXPECT_EQ(Sounding(instance), kSoundFrames) << "four plays sound at once";
        // The plays that ended in the frame after the last strike joined are let go at the next.
        EXPECT_LE(mostRecordsOverSounding, 1u);
        EXPECT_LE(EngineBlocks() - warmBlocks, kBlockSlack) << "nothing grows with the strikes";
        Term();
    }
}
} // namespace
