// The Audio component against a recording double of the game's sound calls: its own game objects,
// a cue requested on every frame posted at least twice and then held back while it plays, a copy
// held back by the ids it copied, two objects apart, the stops and unregistrations of a destroyed
// component (every play on its object that never ends by itself, listed or not, fading out
// briefly; the one-shots playing on), by the rule installed, the game's end stopping every play of
// every object it registered, present or gone, and a refresh of more playing ids than the list holds.
#include "Objects/Audio.h"

#include "Engine/GameSound.h"
#include "Engine/SoundGameObjects.h"
#include "Game/SoundEvents.h"
#include "Objects/EndlessEvents.h"
#include "Source/Engine/RecordingGameSound.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
using kp::test::RecordingGameSound;
using kp::test::SoundCall;
using Kind = SoundCall::Kind;

constexpr ZkUniqueID kCue = 66789758;
constexpr ZkUniqueID kOtherCue = 1713356576;

class AudioTest : public ::testing::Test
{
protected:
    // As at start-up, with the default listener and emitter (id 1) registered.
    AudioTest()
    {
        listenerIds.assign(1, 1);
        emitterIds.assign(1, 1);
    }
    ~AudioTest() override
    {
        listenerIds.clear();
        emitterIds.clear();
    }

    // One frame of an object whose behaviour asks for `cue`: the refresh runs first (slot order).
    static void FrameAskingFor(Audio& audio, ZkUniqueID cue)
    {
        audio.Update(0.016f);
        audio.PlayEvent(cue);
    }

    RecordingGameSound m_sound;
};

TEST_F(AudioTest, EachComponentRegistersAListenerAndAnEmitterUnderOneNewId)
{
    Audio first;
    Audio second;
    EXPECT_EQ(first.listenerId, 2u) << "id 1 is the default listener and emitter";
    EXPECT_EQ(first.emitterId, 2u);
    EXPECT_EQ(second.emitterId, 3u);
    const std::vector<SoundCall> registered = m_sound.Calls(Kind::RegisterGameObj);
    ASSERT_EQ(registered.size(), 4u);
    EXPECT_EQ(registered[0].gameObject, 2u);
    EXPECT_EQ(registered[0].name, "Listener");
    EXPECT_EQ(registered[1].gameObject, 2u);
    EXPECT_EQ(registered[1].name, "Emitter");
    EXPECT_EQ(registered[2].name, "Listener");
    EXPECT_EQ(registered[3].name, "Emitter");
    EXPECT_EQ(listenerIds.size(), 3u);
    EXPECT_EQ(emitterIds.size(), 3u);
}

TEST_F(AudioTest, ACueAskedForOnEveryFrameIsPostedTwiceThenNotUntilItEnds)
{
    Audio audio;
    for (int frame = 0; frame < 20; ++frame)
    {
        FrameAskingFor(audio, kCue);
    }
    // The first refresh found nothing; the second only counted; from the third the list holds it.
    ASSERT_EQ(m_sound.Posted(audio.emitterId), (std::vector<ZkUniqueID>{kCue, kCue}));
    EXPECT_EQ(audio.playingCount, 1u);

    // Another cue is not held back by this one.
    FrameAskingFor(audio, kOtherCue);
    EXPECT_EQ(m_sound.PostCount(kOtherCue), 1u);

    // Once everything has ended, the cue is posted again.
    m_sound.EndAll();
    FrameAskingFor(audio, kCue);
    EXPECT_EQ(m_sound.PostCount(kCue), 3u);
}

TEST_F(AudioTest, ACopyIsHeldBackByThePlayingIdsItCopiedUntilTheyEnd)
{
    auto prototype = std::make_unique<Audio>();
    for (int frame = 0; frame < 3; ++frame)
    {
        FrameAskingFor(*prototype, kCue);
    }
    ASSERT_EQ(m_sound.PostCount(kCue), 2u);
    std::unique_ptr<Component> copied(prototype->Clone());
    auto* copy = dynamic_cast<Audio*>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->emitterId, prototype->emitterId) << "a game object of its own";
    EXPECT_EQ(copy->playingIds, prototype->playingIds);
    EXPECT_EQ(copy->playingCount, 0u);

    copy->PlayEvent(kCue);
    EXPECT_EQ(m_sound.PostCount(kCue), 2u) << "the prototype's playback blocks the copy";
    m_sound.EndAll();
    copy->PlayEvent(kCue);
    EXPECT_EQ(m_sound.Posted(copy->emitterId), std::vector<ZkUniqueID>{kCue});
}

TEST_F(AudioTest, TwoObjectsPlayTheSameCueIndependently)
{
    Audio left;
    Audio right;
    for (int frame = 0; frame < 5; ++frame)
    {
        FrameAskingFor(left, kCue);
        FrameAskingFor(right, kCue);
    }
    EXPECT_EQ(m_sound.Posted(left.emitterId).size(), 2u);
    EXPECT_EQ(m_sound.Posted(right.emitterId).size(), 2u);
}

// The test programs run with the game installed: its rule says, from the sound project, that the
// screens' musics never end by themselves, and every cue and the opening jingle do.
TEST_F(AudioTest, ADestroyedComponentFadesOutWhatNeverEndsLetsTheOneShotsPlayAndUnregisters)
{
    using namespace SoundEvents;
    struct Play
    {
        ZkUniqueID event;
        bool stopped;
    };
    const Play plays[] = {{kMenuMusic, true},     {kButtonHover, false}, {kGameMusic, true},   {kDialogOpen, false},
                          {kSplashMusic, false}, {kWinMusic, true},     {kAirshipDeath, false}, {kCreditMusic, true},
                          {kLoseMusic, true},    {kAirshipWreck[1], false}};
    auto audio = std::make_unique<Audio>();
    const ZkGameObjectID id = audio->emitterId;
    std::vector<ZkPlayingID> stopped;
    std::vector<ZkPlayingID> playingOn;
    for (const Play& play : plays)
    {
        const ZkPlayingID playing = m_sound.PostEvent(play.event, id);
        (play.stopped ? stopped : playingOn).push_back(playing);
    }
    audio->Update(0.0f); // counts them
    audio->Update(0.0f); // lists them
    ASSERT_EQ(audio->playingCount, std::size(plays));
    m_sound.ForgetCalls();

    audio.reset();
    const std::vector<SoundCall> calls = m_sound.Requests();
    ASSERT_EQ(calls.size(), stopped.size() + 2);
    for (size_t index = 0; index < stopped.size(); ++index)
    {
        EXPECT_EQ(calls[index].kind, Kind::StopPlayingID);
        EXPECT_EQ(calls[index].playingId, stopped[index]);
        EXPECT_EQ(calls[index].transitionMs, Audio::kStopFadeMs);
        EXPECT_EQ(calls[index].curve, ZkCurveInterpolation_Linear);
    }
    EXPECT_EQ(calls[stopped.size()].kind, Kind::UnregisterGameObj);
    EXPECT_EQ(calls[stopped.size() + 1].kind, Kind::UnregisterGameObj);
    EXPECT_EQ(calls[stopped.size()].gameObject, id);
    EXPECT_EQ(calls[stopped.size() + 1].gameObject, id);
    std::vector<ZkPlayingID> stillPlaying;
    for (const RecordingGameSound::Playing& each : m_sound.playing)
        stillPlaying.push_back(each.id);
    EXPECT_EQ(stillPlaying, playingOn) << "the one-shots play on to their end";
}

// The game's end stops every play on every sound game object the game registered, with the game's
// fade, once each: on the default emitter, on a component still there, and on components that went
// while their one-shots played on (a clone among them), whose plays the engine still lists under
// their ids.
TEST_F(AudioTest, TheGamesEndFadesOutEveryPlayOfEveryObjectPresentOrGone)
{
    using namespace SoundEvents;
    auto present = std::make_unique<Audio>();
    auto gone = std::make_unique<Audio>();
    std::unique_ptr<Component> goneClone(gone->Clone());
    const ZkGameObjectID goneCloneId = static_cast<Audio*>(goneClone.get())->emitterId;
    const std::vector<std::pair<ZkUniqueID, ZkGameObjectID>> posts = {
        {kSplashMusic, 1},           {kMenuMusic, present->emitterId},  {kButtonPress, present->emitterId},
        {kAirshipDeath, gone->emitterId}, {kAirshipWreck[1], gone->emitterId}, {kAirshipLaunch[2], goneCloneId}};
    std::set<ZkPlayingID> posted;
    for (const auto& [event, object] : posts)
        posted.insert(m_sound.PostEvent(event, object));
    gone.reset();
    goneClone.reset();
    ASSERT_EQ(m_sound.playing.size(), posts.size()) << "the one-shots of the objects that went play on";
    m_sound.ForgetCalls();

    StopEveryPlayOfTheGame();
    std::set<ZkPlayingID> stopped;
    for (const SoundCall& stop : m_sound.Calls(Kind::StopPlayingID))
    {
        EXPECT_TRUE(stopped.insert(stop.playingId).second) << "play " << stop.playingId << " stopped once";
        EXPECT_EQ(stop.transitionMs, kStopFadeMs);
        EXPECT_EQ(stop.curve, ZkCurveInterpolation_Linear);
    }
    EXPECT_EQ(stopped, posted);
    EXPECT_TRUE(m_sound.playing.empty());
    EXPECT_TRUE(m_sound.Calls(Kind::UnregisterGameObj).empty()) << "the objects still there stay";
}

// What never ends is asked of the installed rule, for each play: with none, everything counts as
// never ending (the object model alone stops all it plays); a rule that calls a cue a loop has its
// plays stopped with the object, and only those.
TEST_F(AudioTest, TheInstalledRuleSaysWhichPlaysGoWithTheirObject)
{
    using namespace SoundEvents;
    struct Case
    {
        const char* name;
        EventNeverEndsRule rule;
        std::set<ZkUniqueID> stopped;
    };
    const std::vector<ZkUniqueID> posted = {kMenuMusic, kAirshipEngine, kButtonPress};
    const Case cases[] = {
        {"no rule", nullptr, {kMenuMusic, kAirshipEngine, kButtonPress}},
        {"the hum a loop", [](ZkUniqueID event) { return event == kAirshipEngine; }, {kAirshipEngine}},
        {"nothing without end", [](ZkUniqueID) { return false; }, {}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const EventNeverEndsRule gameRule = InstallEventNeverEndsRule(each.rule);
        auto audio = std::make_unique<Audio>();
        std::map<ZkPlayingID, ZkUniqueID> eventOf;
        for (ZkUniqueID event : posted)
            eventOf[m_sound.PostEvent(event, audio->emitterId)] = event;
        m_sound.ForgetCalls();
        audio.reset();
        InstallEventNeverEndsRule(gameRule);
        std::set<ZkUniqueID> stopped;
        for (const SoundCall& stop : m_sound.Calls(Kind::StopPlayingID))
            stopped.insert(eventOf.at(stop.playingId));
        EXPECT_EQ(stopped, each.stopped);
        m_sound.EndAll();
    }
}

// A play that the list does not hold stops with the object too when it never ends: one posted on
// its object by code outside the component while the object is not updated (the credits' return
// restarts the play field's music while the field is paused), and one posted after the last
// refresh.
TEST_F(AudioTest, ADestroyedComponentStopsThePlaysWithoutEndItsListDoesNotHold)
{
    using namespace SoundEvents;
    auto audio = std::make_unique<Audio>();
    const ZkGameObjectID id = audio->emitterId;
    for (int frame = 0; frame < 3; ++frame)
    {
        FrameAskingFor(*audio, kCue);
    }
    m_sound.End(1); // the first post's play has ended; the second is listed
    audio->Update(0.016f);
    ASSERT_EQ(audio->playingCount, 1u);
    const ZkPlayingID fromOutside = m_sound.PostEvent(kGameMusic, id); // and no refresh follows
    audio->PlayEvent(kMenuMusic);                                      // after the last refresh
    const ZkPlayingID afterTheRefresh = m_sound.playing.back().id;
    ASSERT_EQ(m_sound.playing.size(), 3u);

    audio.reset();
    std::vector<ZkPlayingID> stopped;
    for (const SoundCall& stop : m_sound.StopsOn(id))
        stopped.push_back(stop.playingId);
    EXPECT_EQ(stopped, (std::vector<ZkPlayingID>{fromOutside, afterTheRefresh}));
    ASSERT_EQ(m_sound.playing.size(), 1u);
    EXPECT_EQ(m_sound.playing[0].event, kCue) << "the listed cue plays on to its end";
}

// The count-only refresh returns every playing id of the object, more than the list holds when a
// dying airship has posted its wreck sound for a while; the next refresh must not ask for more
// than the list can take (under AddressSanitizer a larger request writes past the list).
TEST_F(AudioTest, SixtyPlayingIdsOnOneObjectRefreshWithinTheList)
{
    auto audio = std::make_unique<Audio>();
    for (int post = 0; post < 60; ++post)
    {
        m_sound.PostEvent(SoundEvents::kAirshipWreck[2], audio->emitterId);
    }
    for (int frame = 0; frame < 3; ++frame)
    {
        audio->Update(0.016f);
    }
    EXPECT_EQ(audio->playingCount, Audio::kPlayingIdCapacity);
    const std::vector<SoundCall> refreshes = m_sound.Calls(Kind::GetPlayingIDs);
    ASSERT_EQ(refreshes.size(), 3u);
    EXPECT_EQ(refreshes[0].capacity, 0u);
    EXPECT_EQ(refreshes[0].written, 60u) << "counted";
    for (size_t frame = 1; frame < refreshes.size(); ++frame)
    {
        EXPECT_EQ(refreshes[frame].capacity, Audio::kPlayingIdCapacity);
        EXPECT_EQ(refreshes[frame].written, Audio::kPlayingIdCapacity);
    }
    EXPECT_EQ(audio->playingIds.front(), 1u);
    EXPECT_EQ(audio->playingIds.back(), 50u);
    // Destroyed, it stops all sixty, the ten its list cannot hold too, when they never end (here
    // the wreck counts as a loop; the game's wreck is a one-shot, which would play on).
    const EventNeverEndsRule gameRule =
        InstallEventNeverEndsRule([](ZkUniqueID event) { return event == SoundEvents::kAirshipWreck[2]; });
    m_sound.ForgetCalls();
    audio.reset();
    InstallEventNeverEndsRule(gameRule);
    EXPECT_EQ(m_sound.Calls(Kind::StopPlayingID).size(), 60u);
    EXPECT_TRUE(m_sound.playing.empty());
}
} // namespace
