/*
 * Decides, frame by frame, which root-bus objects a 3-D sink renders as its own objects and which
 * go to the main or pass-through mix. It keeps one record per object, so a routing sticks while
 * the object is fed. RouteObject picks the routing, BuildObject stores the records, CollectObjects
 * packs the object-routed ones for the sink, and EndFrame ages the records and frees those not
 * fed. MixObjectsInto instead folds a list of objects into a speaker buffer.
 */
#include "ZkAudiolib/Common/Output/CZkObjectProcessor.h"

#include "ZkAudiolib/Common/Panning/ZkSpeakerPan.h"

#include <ZK/SoundEngine/Common/ZkMixer.h>

#include <initializer_list>

namespace ZK::SoundEngine
{
namespace
{
constexpr uint32_t kObjectSpeakerMask = 0x63F;
constexpr uint32_t kChannelIdShift = 56;
// The one-channel configuration given to each per-channel view built in BuildObject.
constexpr ZkChannelConfig kMono = ZkChannelConfig::FromMask(0x4);
// The matrix of one object channel onto up to 64 device channels (rows padded to four).
constexpr uint32_t kMaxMatrixFloats = 64;
} // namespace

ZKRESULT CZkObjectProcessor::Init(uint32_t maxObjects)
{
    // Term runs first, so Init can be called again on a live processor without keeping the old
    // lists.
    Term();
    // 0 reserves nothing and still succeeds.
    if (maxObjects == 0)
        return ZK_Success;
    if (m_eligible.Reserve(maxObjects) != ZK_Success || m_others.Reserve(kInitialOtherRecords) != ZK_Success)
    {
        Term();
        return ZK_InsufficientMemory;
    }
    return ZK_Success;
}

void CZkObjectProcessor::Term()
{
    m_eligible.Term();
    m_others.Term();
    m_sinkObjects.Term();
    m_objectsInUse = 0;
    m_collected = ZkAudioObjects{};
}

bool CZkObjectProcessor::IsEligible(const ZkBusObject& object)
{
    const ZkObjectPositioning& positioning = object.record->positioning;
    const ZkChannelConfig config = object.buffer.channelConfig;
    // Needs a positioning mode other than 0, spatialization of at least 1, a standard
    // configuration and no channel bit outside kObjectSpeakerMask; a mask of 0x3 passes that last
    // test, 0x800 fails it.
    return positioning.mode != 0 && positioning.spatialization >= 1 && config.Type() == ZkChannelConfigType_Standard &&
           (config.Mask() & ~kObjectSpeakerMask) == 0;
}

CZkObjectProcessor::Record* CZkObjectProcessor::FindIn(RecordList& list, uint64_t id)
{
    for (Record& record : list)
        if (record.id == id)
            return &record;
    return nullptr;
}

const CZkObjectProcessor::Record* CZkObjectProcessor::Find(uint64_t id) const
{
    // The const_cast only lets the const lookup reuse FindIn; nothing is modified.
    auto& self = const_cast<CZkObjectProcessor&>(*this);
    if (const Record* record = self.FindIn(self.m_eligible, id))
        return record;
    return self.FindIn(self.m_others, id);
}

uint32_t CZkObjectProcessor::RouteObject(const ZkBusObject& object, const ZK::Zk3DAudioSinkCapabilities& capabilities)
{
    const bool eligible = IsEligible(object);
    const uint64_t id = object.ID();
    // An eligible object is looked up in A then B, an ineligible one in B then A. An object whose
    // eligibility changes therefore still finds its earlier record and keeps that routing.
    Record* known = eligible ? FindIn(m_eligible, id) : nullptr;
    if (known == nullptr)
        known = FindIn(m_others, id);
    if (known == nullptr && !eligible)
        known = FindIn(m_eligible, id);
    if (known != nullptr)
        return known->routing;
    const ZkChannelConfig config = object.buffer.channelConfig;
    // Object routing needs room in the sink for every non-LFE channel on top of those in use. For
    // example, with 8 available and 5 in use, a 5-channel object needs 10 > 8, so it goes to the
    // main mix.
    if (eligible && capabilities.numSystemAudioObjectsAvailable >= config.NumNonLfeChannels() + m_objectsInUse)
        return kRoutingObject;
    // Pass-through takes only unpositioned, standard, mono or stereo objects, and only when the
    // sink offers pass-through.
    if (!eligible && object.record->positioning.mode == 0 && config.Type() == ZkChannelConfigType_Standard &&
        config.NumChannels() <= 2 && capabilities.passthrough != 0)
        return kRoutingPassthrough;
    return kRoutingMain;
}

CZkObjectProcessor::Record* CZkObjectProcessor::AddRecord(RecordList& list, uint64_t id, uint32_t routing)
{
    // An existing record is returned unchanged; its routing and m_objectsInUse stay as they were.
    if (Record* record = FindIn(list, id))
        return record;
    Record* record = list.AddLast(Record{});
    if (record == nullptr)
        return nullptr;
    record->id = id;
    record->routing = routing;
    // Only new object-routed records count against the sink's object budget; EndFrameOf gives the
    // count back when they are removed.
    if (routing == kRoutingObject)
        ++m_objectsInUse;
    return record;
}

bool CZkObjectProcessor::BuildObject(ZkBusObject& object, uint32_t routing)
{
    RecordList& list = IsEligible(object) ? m_eligible : m_others;
    const ZkAudioBuffer& block = object.buffer;
    const ZkChannelConfig config = block.channelConfig;
    auto fill = [&](Record& record, const ZkAudioBuffer& buffer) {
        record.buffer = buffer;
        // The status comes from the bus object's own buffer, for per-channel views too.
        record.status = object.buffer.status;
        record.positioning = object.record->positioning;
        record.volume = object.record->volume;
    };
    // A mono object, or one not routed as an object, keeps the whole block in one record.
    if (routing != kRoutingObject || config.NumChannels() == 1)
    {
        Record* record = AddRecord(list, object.ID(), routing);
        if (record == nullptr)
            return false;
        fill(*record, block);
        return true;
    }
    // One object per channel; the LFE (stored last) is not carried as an object.
    bool all = true;
    for (uint32_t channel = 0; channel < config.NumNonLfeChannels(); ++channel)
    {
        // Channel 0 keeps the object's ID, and channel 2 of object 0x5 gets (2 << 56) | 0x5.
        // Channel IDs stay distinct while object IDs leave the top 8 bits clear.
        const uint64_t id = channel == 0 ? object.ID() : (uint64_t{channel} << kChannelIdShift) | object.ID();
        Record* record = AddRecord(list, id, routing);
        if (record == nullptr)
        {
            all = false;
            continue;
        }
        ZkAudioBuffer view;
        // A view onto one channel of the block: no samples are copied, so the record is valid only
        // while the bus's block is.
        view.AttachData(block.GetChannel(channel), block.maxFrames, kMono);
        view.validFrames = block.validFrames;
        fill(*record, view);
    }
    return all;
}

ZkAudioObjects* CZkObjectProcessor::CollectObjects()
{
    // Rebuilt on every call; the returned pointer and its array stay valid until the next
    // CollectObjects or Term.
    m_sinkObjects.RemoveAll();
    for (RecordList* list : {&m_eligible, &m_others})
        for (Record& record : *list)
        {
            // Only object-routed records fed this frame (ZK_DataReady) reach the sink.
            if (record.routing != kRoutingObject || record.status != ZK_DataReady)
                continue;
            ZkAudioObject* object = m_sinkObjects.AddLast(ZkAudioObject{});
            // On allocation failure, the rest of this list is left out, but the next list is still
            // scanned.
            if (object == nullptr)
                break;
            object->buffer = record.buffer;
            object->key = record.id;
            object->gain = record.volume;
            object->position = ZkAudioObjectPosition{record.positioning.x, record.positioning.y, record.positioning.z};
        }
    if (m_sinkObjects.IsEmpty())
        return nullptr;
    m_collected.objects = m_sinkObjects.Data();
    m_collected.count = m_sinkObjects.Length();
    m_collected.capacity = m_sinkObjects.Capacity();
    return &m_collected;
}

void CZkObjectProcessor::EndFrameOf(RecordList& list)
{
    // Runs backwards, so EraseSwap, which moves the last entry into slot i, never skips an
    // unvisited record.
    for (uint32_t i = list.Length(); i-- > 0;)
    {
        Record& record = list[i];
        // A fed record survives one more frame marked ZK_NoMoreData; unless it is fed again, the
        // next EndFrame removes it.
        if (record.status == ZK_DataReady)
        {
            record.status = ZK_NoMoreData;
            continue;
        }
        if (record.routing == kRoutingObject && m_objectsInUse != 0)
            --m_objectsInUse;
        list.EraseSwap(i);
    }
}

void CZkObjectProcessor::EndFrame()
{
    EndFrameOf(m_eligible);
    EndFrameOf(m_others);
}

ZKRESULT CZkObjectProcessor::MixObjectsInto(ZkAudioObjects* objects, ZkAudioBuffer& out)
{
    if (objects == nullptr)
        return ZK_Success;
    // Matrix rows are padded to a multiple of four floats: 6 output channels give 8 floats per
    // input channel, so a stereo object needs 16.
    const uint32_t rowFloats = (out.NumChannels() + 3) / 4 * 4;
    for (uint32_t i = 0; i < objects->count; ++i)
    {
        ZkAudioObject& object = objects->objects[i];
        const uint32_t floats = rowFloats * object.buffer.NumChannels();
        // An object whose matrix would exceed 64 floats is skipped without error; 4 input channels
        // onto 24 outputs, for instance, need 96.
        if (floats > kMaxMatrixFloats)
            continue;
        alignas(16) float matrix[kMaxMatrixFloats] = {};
        CZkSpeakerPan::ComputeSpeakerVolumes(0.0f, 0.0f, 0.0f, 0.0f, ZkSpeakerPanning_Direct,
                                             object.buffer.channelConfig, out.channelConfig, matrix, nullptr);
        ZkRamp ramp = object.gain;
        const uint16_t frames = out.maxFrames;
        // The same matrix is given as start and end, so across the out.maxFrames frames only the
        // object's ramp changes the gain.
        ZkMixer::MixNinNChannels(&object.buffer, &out, ramp, matrix, matrix, 1.0f / static_cast<float>(frames), frames);
    }
    return ZK_Success;
}
} // namespace ZK::SoundEngine
