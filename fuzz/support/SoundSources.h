// What the fuzz entries that read media through sources share: the memory manager, a stream
// manager (sources read media in memory through its memory streams) and the plug-in registry with
// the built-in codec, made once for the whole run; extra registrations go with them.
#pragma once

#include "support/SoundMemory.h"

#include "ZkAudiolib/Common/Media/ZkMediaRef.h"
#include "ZkAudiolib/Common/Pipeline/ZkVoiceMarkers.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"

#include <ZK/SoundEngine/Common/ZkStreamMgrModule.h>

#include <cstdint>
#include <vector>

namespace kp::fuzz
{
template <typename Register>
void StartSoundSources(Register registerMore)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartSoundMemory();
    MakeForTheWholeRun([&] {
        ZK::StreamMgr::Create(ZkStreamMgrSettings{});
        ZK::SoundEngine::PluginRegistry::Init(nullptr);
        registerMore();
    });
}

inline void StartSoundSources()
{
    StartSoundSources([] {});
}

// A playing instance of a media reference, its source (started when it answers 1) and the voice's
// marker array; everything goes at the end of the scope. The derived classes describe the media.
class MediaPlay
{
public:
    ~MediaPlay()
    {
        if (source != nullptr)
        {
            source->StopStream();
            ZK::SoundEngine::CZkVoiceSource::Destroy(source);
        }
        if (instance != nullptr)
            ZK::SoundEngine::CZkPlayingInstance::Free(instance);
    }
    MediaPlay(const MediaPlay&) = delete;
    MediaPlay& operator=(const MediaPlay&) = delete;

    ZK::SoundEngine::CZkPlayingInstance* instance = nullptr;
    ZK::SoundEngine::CZkVoiceSource* source = nullptr;
    ZK::SoundEngine::ZkVoiceMarkers markers;
    bool started = false;

protected:
    MediaPlay() { m_media.Init(); }
    // The instance of the media described, its source of the kind and its first start's result.
    ZKRESULT Start(uint32_t sourceKind, uint16_t loops)
    {
        using namespace ZK::SoundEngine;
        instance = CZkPlayingInstance::Create(PlayLaunchParams{}, nullptr, &m_media, ZkPriorityRecord{});
        Check(instance != nullptr);
        instance->AcquireMedia();
        instance->SetLoopCount(loops);
        source = CZkVoiceSource::Create(sourceKind, instance->CodecKey(), instance);
        Check(source != nullptr);
        Check(markers.Init() == ZK_Success);
        source->SetMarkers(&markers);
        const ZKRESULT result = source->StartOnce(instance->MediaData(), instance->MediaSize());
        started = result == ZK_Success;
        return result;
    }

    ZK::SoundEngine::ZkMediaRef m_media;
};

// Bytes as media in memory of a codec key.
class MediaInMemory : public MediaPlay
{
public:
    MediaInMemory(const std::vector<uint8_t>& bytes, uint32_t codecKey, uint16_t loops)
    {
        using namespace ZK::SoundEngine;
        StartSoundSources();
        m_media.SetInMemory(static_cast<int32_t>(codecKey), const_cast<uint8_t*>(bytes.data()),
                            ZkMediaInfo{1, kNoFileID, static_cast<uint32_t>(bytes.size()),
                                        kMediaKindInMemory << kMediaKindShift});
        Start(kSourceKindInMemory, loops);
    }
};
} // namespace kp::fuzz
