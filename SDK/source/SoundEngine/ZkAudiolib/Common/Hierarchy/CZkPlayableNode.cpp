/*
 * Carries a playable node from launch to play and keeps its per-property random ranges and bank
 * settings. Launch makes a play record when none is carried and passes a MIDI note-on through the
 * filters of this node and its playable ancestors. It then applies the initial delay, which either
 * lengthens a deferred start or queues a delayed play, and otherwise calls Play. ContinuePlayChain
 * resolves the next node of a chain and launches it. The range table feeds RandomOffset,
 * AddRandomOffsets and LoopCount, all drawing from the engine-wide generator.
 */
#include "ZkAudiolib/Common/Hierarchy/CZkPlayableNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"
#include "ZkAudiolib/Common/Hierarchy/ZkChainContinuation.h"

#include "ZkAudiolib/Common/Containers/ZkLcg64.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/ZkQueuedActions.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>
#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
constexpr uint32_t kTransposeParam = 11;
constexpr uint32_t kVelocityParam = 12;
constexpr uint32_t kInitialDelayParam = 6;
constexpr int32_t kLowestNote = 0;
constexpr int32_t kHighestNote = 127;
constexpr int32_t kLowestVelocity = 1;

// Counts Launch calls on every path, whether the launch played, was filtered, was delayed or
// failed.
uint32_t g_startedInstanceCount = 0;

int32_t RoundHalfAway(float value) { return static_cast<int32_t>(std::lround(value)); }

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }
} // namespace

CZkPlayableNode::~CZkPlayableNode() = default;

void CZkPlayableNode::CountStartedInstance() { ++g_startedInstanceCount; }

uint32_t CZkPlayableNode::StartedInstanceCount() { return g_startedInstanceCount; }

// Rounds seconds times the sample rate to whole samples: 0.5 s at 48000 Hz gives 24000. Zero,
// negative and NaN give 0, and anything from 4294967295 up saturates to 0xFFFFFFFF.
uint32_t CZkPlayableNode::SecondsToSamples(float seconds)
{
    const double samples = std::round(static_cast<double>(seconds) * ZkAudioSettings::SampleRate());
    if (!(samples > 0.0))
        return 0;
    return samples >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(samples);
}

ZKRESULT CZkPlayableNode::SetRange(uint32_t id, ZkPropertyValue minimum, ZkPropertyValue maximum)
{
    if (id >= kPropertyCount)
        return ZK_InvalidParameter;
    const uint32_t pair[2] = {minimum.bits, maximum.bits};
    // Both bounds as zero bit patterns count as empty. Only an id with no entry skips Set; an
    // existing entry still goes to Set with the zero pair.
    const bool empty = minimum.bits == 0 && maximum.bits == 0;
    if (empty && m_ranges.Find(static_cast<uint8_t>(id)) == nullptr)
        return ZK_Success; // an empty range adds no entry
    return m_ranges.Set(static_cast<uint8_t>(id), pair);
}

bool CZkPlayableNode::GetRange(uint32_t id, ZkPropertyValue& minimum, ZkPropertyValue& maximum) const
{
    // Ids past kPropertyCount find nothing. An entry holds the minimum's bits in its first four
    // bytes and the maximum's in the next four, little-endian.
    const uint8_t* pair = id < kPropertyCount ? m_ranges.Find(static_cast<uint8_t>(id)) : nullptr;
    if (pair == nullptr)
        return false;
    minimum.bits = ZK::LoadLittleEndian<uint32_t>(pair);
    maximum.bits = ZK::LoadLittleEndian<uint32_t>(pair + 4);
    return true;
}

float CZkPlayableNode::RandomOffset(uint32_t id) const
{
    ZkPropertyValue minimum;
    ZkPropertyValue maximum;
    if (!GetRange(id, minimum, maximum))
        return 0.0f;
    return ZK::ZkLcg64::Engine().RandomFloatInRange(minimum.AsFloat(), maximum.AsFloat());
}

uint16_t CZkPlayableNode::LoopCount() const
{
    const int32_t stored = GetIntProperty(ZkProp_LoopCount);
    int64_t sum = stored;
    ZkPropertyValue minimum;
    ZkPropertyValue maximum;
    if (GetRange(ZkProp_LoopCount, minimum, maximum))
        sum += ZK::ZkLcg64::Engine().RandomIntInRange(minimum.AsInt(), maximum.AsInt());
    // Bank values summed in 64 bits and held to what a loop count holds (0 endless, 1 to 65535):
    // a finite count that falls below 1 plays once rather than for ever (0) or 65535 times (-1 as
    // 16 bits); a sum above 65535 plays 65535 times.
    const int64_t least = stored != 0 ? 1 : 0;
    // Worked case: stored 3 with a range drawing -4 sums to -1 and becomes 1. Stored 0 keeps a
    // least value of 0, so an endless count with a zero draw stays 0.
    return static_cast<uint16_t>(std::clamp<int64_t>(sum, least, UINT16_MAX));
}

// Levels that are not playable nodes are passed over, and the first playable ancestor answers with
// the same upTo bound. The walk stops before upTo and answers false when no playable ancestor is
// met.
bool CZkPlayableNode::IsInfiniteLoop(const CZkHierarchyNode* upTo) const
{
    // Nodes that do not loop themselves pass the question to their parent.
    for (const CZkHierarchyNode* level = Parent(); level != nullptr && level != upTo; level = level->Parent())
    {
        if (const auto* playable = dynamic_cast<const CZkPlayableNode*>(level))
            return playable->IsInfiniteLoop(upTo);
    }
    return false;
}

int32_t CZkPlayableNode::MidiPlayMode() const { return GetMidiSettings().playMode; }

void CZkPlayableNode::AddRandomOffsets(float (&offsets)[kRandomisedProperties]) const
{
    // With no ranges stored, no draw is made. Otherwise a property without a range adds 0 and
    // draws nothing, because RandomOffset returns before drawing.
    if (m_ranges.Count() == 0)
        return;
    for (uint32_t index = 0; index < kRandomisedProperties; ++index)
        offsets[index] += RandomOffset(kRandomisedPropertyIDs[index]);
}
ZKRESULT CZkPlayableNode::FilterMidiEvent(ZkMidiEvent& event, CZkGameObject* object, ZkPlayingID playingID,
                                          bool& walkAncestors)
{
    const uint32_t channelMask = static_cast<uint32_t>(GetIntProperty(ZkProp_MidiChannelMask));
    // Channels 32 and above are filtered before the shift, which would otherwise exceed the mask's
    // 32 bits; a clear mask bit filters its channel.
    if (event.channel >= 32 || (channelMask >> event.channel & 1u) == 0)
        return ZK_MidiEventFiltered;
    if (walkAncestors)
    {
        // The recursion reaches the outermost playable ancestor first, so transposition and
        // velocity offsets apply from the top down, each level seeing the event its parent
        // rewrote. The shared flag is cleared once, so no level walks twice.
        if (auto* parent = dynamic_cast<CZkPlayableNode*>(Parent()))
        {
            const ZKRESULT parentResult = parent->FilterMidiEvent(event, object, playingID, walkAncestors);
            if (parentResult != ZK_Success)
                return parentResult;
        }
        walkAncestors = false;
    }
    ZkRTPCKey key = ZkRTPCKey::ForObject(static_cast<CZkRegisteredObj*>(object), playingID);
    key.midiChannel = event.channel;
    key.midiNote = event.HasNote() ? event.note : ZkMidiEvent::kAnyNote;

    const float transpose = StateValue(kTransposeParam) + ParamValueForKey(kTransposeParam, key);
    // Transpose property, plus the rounded state and parameter transpose, plus the note, clamped
    // to 0-127 before the key range test: 12 + round(2.5) = 3 + note 120 gives 135, which is held
    // at 127.
    const int32_t note = Clamp(GetIntProperty(ZkProp_MidiTranspose) + RoundHalfAway(transpose) + event.note,
                               kLowestNote, kHighestNote);
    if (note < GetIntProperty(ZkProp_MidiKeyMin) || note > GetIntProperty(ZkProp_MidiKeyMax))
        return ZK_MidiEventFiltered;
    // Velocity is clamped to 1-127, so an offset never makes a note-on of velocity 0: an offset of
    // -20 on velocity 10 gives -10, which is held at 1.
    const int32_t velocity =
        Clamp(GetIntProperty(ZkProp_MidiVelocityOffset) + RoundHalfAway(ParamValueForKey(kVelocityParam, key)) +
                  event.velocity,
              kLowestVelocity, kHighestNote);
    if (velocity < GetIntProperty(ZkProp_MidiVelocityMin) || velocity > GetIntProperty(ZkProp_MidiVelocityMax))
        return ZK_MidiEventFiltered;
    event.note = static_cast<uint8_t>(note);
    event.velocity = static_cast<uint8_t>(velocity);
    return ZK_Success;
}

ZKRESULT CZkPlayableNode::ApplyInitialDelay(PlayLaunchParams& params)
{
    // noInitialDelay suppresses the delay on every launch, while skipDelayOnce suppresses it on
    // one launch and is then cleared.
    if (params.noInitialDelay)
        return ZK_Success;
    if (params.skipDelayOnce)
    {
        params.skipDelayOnce = false;
        return ZK_Success;
    }
    const ZkRTPCKey key = ZkRTPCKey::ForObject(static_cast<CZkRegisteredObj*>(params.gameObject), params.playingID);
    const float delay = GetFloatProperty(ZkProp_InitialDelay) + StateValue(kInitialDelayParam) +
                        ParamValueForKey(kInitialDelayParam, key) + RandomOffset(ZkProp_InitialDelay);
    // The sum is of the stored delay, its state and parameter values and a random offset. Zero,
    // negative or NaN plays at once.
    if (!(delay > 0.0f))
        return ZK_Success;
    // A deferred start takes the delay as extra samples and plays now. Otherwise the play is
    // queued, and ZK_PartialSuccess tells Launch not to play.
    if (params.deferredStart != 0)
    {
        params.startDelaySamples += SecondsToSamples(delay);
        return ZK_Success;
    }
    const ZKRESULT queued = DelayedPlay(delay, params);
    return queued == ZK_Success ? ZK_PartialSuccess : queued;
}

ZKRESULT CZkPlayableNode::DelayedPlay(float delaySeconds, PlayLaunchParams& params)
{
    // The play's own offset into its frame stays: the delayed start is exact to the sample.
    const uint64_t delay = uint64_t{SecondsToSamples(delaySeconds)} + params.startDelaySamples;
    return ZkQueuedActions::QueueDelayedPlay(ID(), params, delay, params.sampleOffset);
}

ZKRESULT CZkPlayableNode::ContinuePlayChain(PlayLaunchParams& params)
{
    if (params.playChain == nullptr)
        return ZK_Fail;
    params.path.TrimToContinuous();
    ZkChainNext next;
    if (!ZkChainContinuation::ResolveNext(params.playChain, params.path, params.gameObject, params.playingID, next))
        return ZK_Fail;
    auto* playable = dynamic_cast<CZkPlayableNode*>(next.node);
    const ZKRESULT result = playable != nullptr ? playable->Launch(params) : ZK_NotImplemented;
    // The resolved node is released after the launch whatever the launch returned, and also when
    // the node is not playable (ZK_NotImplemented).
    next.node->Release();
    return result;
}

ZKRESULT CZkPlayableNode::Launch(PlayLaunchParams& params)
{
    // A launch that continues no play begins one: its record, which the launcher's FreeArrays gives
    // back and each of its playing instances holds. Without memory for it the play goes on without
    // a record (its modulators then stop it by its node, object and playing id).
    if (params.ownerRecord == nullptr)
        params.ownerRecord = CZkNodeInstanceRecord::Create();
    ZKRESULT result = ZK_Success;
    // Only a note-on with velocity is filtered. A filtered event returns ZK_MidiEventFiltered with
    // no delay and no play.
    if (params.midiEvent.IsNoteOnWithVelocity())
    {
        bool walkAncestors = true;
        result = FilterMidiEvent(params.midiEvent, params.gameObject, params.playingID, walkAncestors);
    }
    if (result == ZK_Success)
    {
        result = ApplyInitialDelay(params);
        // A queued delayed play counts as success for the caller. Any other error from the delay,
        // such as a failed queueing, is returned as it is.
        if (result == ZK_PartialSuccess)
            result = ZK_Success; // the play goes on later
        else if (result == ZK_Success)
            result = Play(params);
    }
    CountStartedInstance();
    return result;
}

ZKRESULT CZkPlayableNode::AddLayerLink(CZkContainerLayer* layer)
{
    // After a failed append, an array left empty gives back its storage through Term. Refresh runs
    // only after the list has really changed.
    if (m_layers.AddLast(layer) == nullptr)
    {
        if (m_layers.IsEmpty())
            m_layers.Term();
        return ZK_InsufficientMemory;
    }
    Refresh();
    return ZK_Success;
}

ZKRESULT CZkPlayableNode::RemoveLayerLink(CZkContainerLayer* layer)
{
    const uint32_t index = m_layers.Find(layer);
    if (index == m_layers.Length())
        return ZK_Fail;
    m_layers.Erase(index);
    if (m_layers.IsEmpty())
        m_layers.Term();
    Refresh();
    return ZK_Success;
}

ZKRESULT CZkPlayableNode::ReadPropertiesFromBank(ZK::ZkByteCursor& cursor)
{
    // Both lists are checked before either is applied.
    ZK::ZkByteCursor check = cursor;
    // The check runs on a copy, so a malformed second list returns ZK_InvalidFile before either
    // list is read, and the caller's cursor does not move.
    if (!decltype(m_props)::SkipInBank(check) || !decltype(m_ranges)::SkipInBank(check))
        return ZK_InvalidFile;
    const ZKRESULT properties = m_props.ReadFromBank(cursor);
    if (properties != ZK_Success)
        return properties;
    return m_ranges.ReadFromBank(cursor);
}

ZKRESULT CZkPlayableNode::ReadAdvancedSettingsFromBank(ZK::ZkByteCursor& cursor)
{
    uint8_t b = 0;
    uint8_t c = 0;
    uint16_t maxInstances = 0;
    uint8_t belowThreshold = 0;
    uint8_t d = 0;
    // The bytes are read in order: flag byte b, queue byte c, a 16-bit maximum, the
    // below-threshold byte and byte d. A short read returns ZK_InvalidFile before any field
    // changes.
    if (!cursor.Read(b) || !cursor.Read(c) || !cursor.Read(maxInstances) || !cursor.Read(belowThreshold) || !cursor.Read(d))
        return ZK_InvalidFile;
    bool unused = false;
    ChangeFlag(m_flagsA, kNodeFlagA_TieBreakReversed, (b & 0x01) != 0, unused);
    ChangeFlag(m_flagsA, kNodeFlagA_VirtualOnLimit, (b & 0x02) != 0, unused);
    ChangeFlag(m_flagsA, kNodeFlagA_GlobalLimit, (b & 0x04) != 0, unused);
    ChangeFlag(m_flagsC, kNodeFlagC_LimitCheckStops, (b & 0x08) != 0, unused);
    ChangeFlag(m_flagsA, kNodeFlagA_OverridesBehaviours, (b & 0x10) != 0, unused);
    const uint8_t queue = c & kQueueBankMask;
    const uint8_t below = belowThreshold & 0x0F;
    // The queue value in effect is 1 when the below-threshold nibble equals
    // kBelowThresholdForcesQueue, else the stored value. Both go into m_queueByte, whose top two
    // bits are kept.
    const uint8_t effective = below == kBelowThresholdForcesQueue ? 1 : queue;
    m_queueByte = static_cast<uint8_t>((m_queueByte & 0xC0) | queue | effective << kQueueEffectiveShift);
    SetMaxInstances(maxInstances);
    // Bit 7 is kept, the low nibble takes the below-threshold value and bits 4-6 take bits 1-3 of
    // d: d 0x0B with nibble 2 gives 0x52. Bit 0 of d sets the override.
    m_settingsByte = static_cast<uint8_t>((m_settingsByte & 0x80) | below | ((d >> 1) & 0x07) << 4);
    SetOverrideBits(kOverrideParam37, (d & 0x01) != 0);
    UpdateLimiterFlags();
    Refresh();
    return ZK_Success;
}
} // namespace ZK::SoundEngine
