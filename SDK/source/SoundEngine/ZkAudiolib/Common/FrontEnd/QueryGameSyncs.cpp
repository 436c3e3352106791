// The queries of game-parameter values, states and switches, under the global engine lock.
#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkSwitchMgr.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <ZK/SoundEngine/Common/ZkIdFromName.h>
#include <ZK/SoundEngine/Common/ZkQueryParameters.h>

namespace ZK::SoundEngine::Query
{
namespace
{
// Resolves a game-object id to its registered record. The all-objects id, or a registry manager
// that does not exist, gives null, so a key built from the result carries no object.
CZkRegisteredObj* RegisteredObject(ZkGameObjectID id)
{
    return g_pRegistryMgr != nullptr && id != ZK_ALL_GAME_OBJECTS ? g_pRegistryMgr->GetObj(id) : nullptr;
}

// The scope of the match: the deepest part the best match kept.
RTPCValue_type TypeOfMatch(const ZkRTPCKey& key)
{
    // A nonzero playing id outranks the object. A match narrowed to an object and playing id 7
    // reports RTPCValue_PlayingID, while one that kept only an object reports
    // RTPCValue_GameObject.
    if (key.playingID != 0)
        return RTPCValue_PlayingID;
    return key.gameObject != nullptr ? RTPCValue_GameObject : RTPCValue_Global;
}

// The best-matching stored value of the parameter for the scope (key narrowed to the match).
bool FindScopedValue(ZkUniqueID parameterID, ZkRTPCKey& key, float& value)
{
    // Parameters with an entry in the RTPC manager are answered only from that entry's tree. Ids
    // it does not know go to the modulator manager, and that call is skipped when the modulator
    // manager is absent.
    if (ZkRTPCParamEntry* entry = g_pRTPCMgr->FindEntry(parameterID))
    {
        // A built-in parameter read for an object: the object brings its built-in values up to date.
        if (entry->builtInRow != 0 && key.gameObject != nullptr)
            key.gameObject->UseBuiltInParam(entry->builtInRow);
        // A null slot means no value is stored for any scope the key reaches. The function then
        // returns false without asking the modulators, and the caller falls back to the default.
        if (const float* slot = entry->tree.FindBestMatch(key))
        {
            value = *slot;
            return true;
        }
        return false;
    }
    return g_pModulatorMgr != nullptr && g_pModulatorMgr->GetValue(parameterID, key, value);
}
} // namespace

ZKRESULT GetRTPCValue(ZkUniqueID parameterID, ZkGameObjectID gameObject, ZkPlayingID playingID, float& value,
                      RTPCValue_type& type)
{
    // The incoming type is the scope requested, and it is overwritten with the scope actually
    // found. Global drops both the object and the playing id, and GameObject drops the playing id.
    // Any unlisted type skips the scoped search and goes straight to the default.
    bool scoped = true;
    switch (type)
    {
    case RTPCValue_Global:
        gameObject = ZK_ALL_GAME_OBJECTS;
        playingID = 0;
        break;
    case RTPCValue_GameObject: playingID = 0; break;
    case RTPCValue_PlayingID:
        // A playing id passed with the all-objects id borrows the object that owns it. For
        // example, playing id 12 with ZK_ALL_GAME_OBJECTS searches under the object that started
        // 12.
        if (playingID != 0 && gameObject == ZK_ALL_GAME_OBJECTS && g_pPlayingMgr != nullptr)
            gameObject = g_pPlayingMgr->GetGameObjectFromPlayingID(playingID);
        break;
    default: scoped = false; break;
    }

    // The lock is taken only after the fix-up above, so that playing-manager lookup runs outside
    // the engine lock.
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pRTPCMgr == nullptr)
        return ZK_Fail;
    if (scoped)
    {
        ZkRTPCKey key = ZkRTPCKey::ForObject(RegisteredObject(gameObject), playingID);
        if (FindScopedValue(parameterID, key, value))
        {
            type = TypeOfMatch(key);
            return ZK_Success;
        }
    }
    // This is reached when the scoped search was skipped or found nothing. A parameter with a
    // default answers with it as RTPCValue_Default. An unknown parameter gives ZK_InvalidID and
    // RTPCValue_Unavailable.
    bool found = false;
    const float defaultValue = g_pRTPCMgr->GetDefaultValue(parameterID, found);
    if (!found)
    {
        type = RTPCValue_Unavailable;
        return ZK_InvalidID;
    }
    value = defaultValue;
    type = RTPCValue_Default;
    return ZK_Success;
}

ZKRESULT GetRTPCValue(const char* parameterName, ZkGameObjectID gameObject, ZkPlayingID playingID, float& value,
                      RTPCValue_type& type)
{
    // The name forms turn the name into an id with GetIDFromString and defer to the id form.
    return GetRTPCValue(GetIDFromString(parameterName), gameObject, playingID, value, type);
}

ZKRESULT GetRTPCValue(const wchar_t* parameterName, ZkGameObjectID gameObject, ZkPlayingID playingID, float& value,
                      RTPCValue_type& type)
{
    return GetRTPCValue(GetIDFromString(parameterName), gameObject, playingID, value, type);
}

ZKRESULT GetState(ZkUniqueID stateGroup, ZkUniqueID& state)
{
    // States are global, so no game object takes part. A group the state manager cannot answer for
    // gives ZK_InvalidID, while a missing state manager gives ZK_Fail.
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pStateMgr == nullptr)
        return ZK_Fail;
    return g_pStateMgr->QueryState(stateGroup, state) ? ZK_Success : ZK_InvalidID;
}

ZKRESULT GetState(const char* stateGroupName, ZkUniqueID& state)
{
    return GetState(GetIDFromString(stateGroupName), state);
}

ZKRESULT GetState(const wchar_t* stateGroupName, ZkUniqueID& state)
{
    return GetState(GetIDFromString(stateGroupName), state);
}

ZKRESULT GetSwitch(ZkUniqueID switchGroup, ZkGameObjectID gameObject, ZkUniqueID& switchState)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pSwitchMgr == nullptr || g_pRegistryMgr == nullptr)
        return ZK_Fail;
    // Unlike the parameter query, the id goes straight to the registry with no all-objects
    // filtering. Any id the registry does not return gives ZK_InvalidID.
    CZkRegisteredObj* object = g_pRegistryMgr->GetObj(gameObject);
    if (object == nullptr)
        return ZK_InvalidID;
    // The switch is read through a key that names only the object, with no playing id.
    return g_pSwitchMgr->QuerySwitch(switchGroup, ZkRTPCKey::ForObject(object), switchState) ? ZK_Success
                                                                                             : ZK_InvalidID;
}

ZKRESULT GetSwitch(const char* switchGroupName, ZkGameObjectID gameObject, ZkUniqueID& switchState)
{
    return GetSwitch(GetIDFromString(switchGroupName), gameObject, switchState);
}

ZKRESULT GetSwitch(const wchar_t* switchGroupName, ZkGameObjectID gameObject, ZkUniqueID& switchState)
{
    return GetSwitch(GetIDFromString(switchGroupName), gameObject, switchState);
}
} // namespace ZK::SoundEngine::Query
