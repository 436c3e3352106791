// The engine's managers that the playback parts need, made without an engine: once per benchmark
// program, by the first benchmark that asks, and kept until the program ends. A program with such
// benchmarks starts no engine: an engine's start and stop would replace and free these managers
// under the objects made on them.
#pragma once

#include "Support/BenchMemory.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkTransitionMgr.h"

#include <cstdlib>

inline void EnsureBareManagers()
{
    using namespace ZK::SoundEngine;
    static const bool s_made = [] {
        EnsureMemoryMgr();
        g_pTransitionMgr = ZK::ZkNew<CZkTransitionMgr>(ZkMemID_EngineSingletons);
        g_pRTPCMgr = ZK::ZkNew<CZkRTPCMgr>(ZkMemID_EngineSingletons);
        g_pRegistryMgr = ZK::ZkNew<CZkRegistryMgr>(ZkMemID_EngineSingletons);
        g_pObjectIndex = ZK::ZkNew<ObjectIndex>(ZkMemID_EngineSingletons);
        g_pStateMgr = ZK::ZkNew<CZkStateMgr>(ZkMemID_EngineSingletons);
        return g_pTransitionMgr != nullptr && g_pRTPCMgr != nullptr && g_pRegistryMgr != nullptr &&
               g_pObjectIndex != nullptr && g_pStateMgr != nullptr && g_pRTPCMgr->Init() == ZK_Success &&
               g_pRegistryMgr->Init() == ZK_Success && g_pObjectIndex->InitTables() && g_pStateMgr->Init() == ZK_Success;
    }();
    if (!s_made)
        std::abort();
}
