// CZkEffectContext: one running plug-in's view of its effect object. It holds the plug-in's own
// parameter object (a clone of the object's parameter block, which the plug-in is initialised
// with and reads while it runs), a reference on the effect object, the key that scopes its game
// parameters (the instance's game object, or the global key), and the contributions that make up
// each parameter's value.
//
// Modulators: a parameter that a modulator drives (a subscription of parameter type 2) moves only
// while the modulator runs. Once filled, the context starts (or joins) the instances of the
// modulators its subscriptions name, for its key, as a play starts those of its node; it holds them
// through its own modulator links until it ends. Their values reach it as any game parameter's do.
//
// Life cycle: owned by its user (an effect stage, a mix bus slot or mixer, an output device slot,
// an instance's effect list); the effect object fills it (CZkEffectObject::CreateInstancePlugin or
// CreatePluginInstance); the user binds its plug-in context to itself, with the effect object as
// the provider of the plug-in's media, initialises the plug-in with the context's parameters
// (InitPlugin), and ends with Term (or Unsubscribe), which unsubscribes it, lets its modulator
// instances go, destroys its parameters, unlinks it and releases the effect object. A context that
// was never filled, or was already ended, ends as a no-op.
//
// Threading: audio thread, under the global engine lock; the effect object's lock guards its list.
// Ownership: the parameter object (pool-2 plug-in allocator), the contribution array (pool 0), one
// reference on the effect object, and its modulator links (a reference and a user on each
// instance it started or joined).
#pragma once

#include "ZkAudiolib/Common/Containers/ZkArray.h"
#include "ZkAudiolib/Common/Effects/ZkEffectRecords.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorLinks.h"

#include <ZK/SoundEngine/Common/IZkEffectPlugin.h>
#include <ZK/SoundEngine/Common/IZkPlugin.h>
#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkRTPCKey.h>

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkEffectObject;

class CZkEffectContext
{
public:
    static constexpr ZkMemoryId kContributionPool = ZkMemID_Default;

    CZkEffectContext() = default;
    ~CZkEffectContext() { Term(); }
    CZkEffectContext(const CZkEffectContext&) = delete;
    CZkEffectContext& operator=(const CZkEffectContext&) = delete;

    // Starts an in-place effect plug-in with the context's parameters (the devices' slots). The
    // plug-in's own result.
    ZKRESULT InitPlugin(ZK::IZkInPlaceEffectPlugin& plugin, ZK::IZkPluginMemAlloc* allocator,
                        ZK::IZkEffectPluginContext* pluginContext, ZK::ZkEffectFormat& format) const;
    // Unsubscribe (the context keeps no temporary parameter copy of its own).
    void Term() { Unsubscribe(); }
    // Every game-parameter subscription ends, the modulator instances the context holds are let
    // go, the key goes back to the global key, the parameters are destroyed, the context leaves
    // the effect object's list and releases it, and its contributions are freed.
    void Unsubscribe();

    bool IsFilled() const { return m_effect != nullptr; }
    CZkEffectObject* Effect() const { return m_effect; }
    // The plug-in's parameter object; null when the effect object has no parameter block.
    ZK::IZkPluginParam* Params() const { return m_params; }
    const ZkRTPCKey& Key() const { return m_key; }
    const ZK::ZkArray<ZkEffectContribution, kContributionPool>& Contributions() const { return m_contributions; }
    ZK::ZkArray<ZkEffectContribution, kContributionPool>& Contributions() { return m_contributions; }
    CZkEffectContext* NextOfEffect() const { return m_next; }
    // The instances of the modulators that drive the context's parameters (null links: none).
    const ZkModulatorLinksHandle& ModulatorLinks() const { return m_modulatorLinks; }

    // The total of a parameter over its contributions for kind (0.0 or 1.0 first; kind 4 leaves
    // the initial value out once another contribution of it exists).
    float Total(uint16_t paramID, uint8_t kind) const;
    // Forgets every contribution to a parameter.
    void RemoveContributions(uint16_t paramID);
    // Sends a value to the plug-in's parameter (4 bytes); nothing without parameters.
    void Send(uint16_t paramID, float value) const;

private:
    friend class CZkEffectObject;

    // Subscribes one of the effect object's subscriptions for this context (which receives the
    // game parameter's current value at once). False when the game-parameter manager refuses.
    bool SubscribeOne(const ZkEffectSubscription& subscription);
    // Sends a driven parameter after creation: its contributions and its state contributions
    // combined by the state property's kind (or the value's driven kind).
    void SendInitial(const ZkEffectInitialValue& initial);
    // Starts or joins, for the context's key, the instances of the modulators its subscriptions
    // name (after they are subscribed: the modulator manager knows the context as their target).
    // A modulator that cannot start leaves its parameter where the rest puts it.
    void StartModulators();
    // The context lets its modulator instances go (each loses the context's reference and user).
    void ReleaseModulators();

    ZK::IZkPluginParam* m_params = nullptr;
    CZkEffectObject* m_effect = nullptr;
    ZkRTPCKey m_key;
    ZK::ZkArray<ZkEffectContribution, kContributionPool> m_contributions;
    ZkModulatorLinksHandle m_modulatorLinks;
    CZkEffectContext* m_next = nullptr;
};

// The contribution setter of the plug-in parameters of a context.
class CZkEffectParams
{
public:
    // Type 1 sends value itself at once. Otherwise the contribution {keyID, secondKey, paramID} takes
    // value (appended when absent, as far as the array can grow) and the total of paramID for type
    // is sent.
    static void SetParam(CZkEffectContext& context, uint32_t keyID, uint32_t secondKey, uint16_t paramID,
                         uint8_t type, float value);
};
} // namespace ZK::SoundEngine
