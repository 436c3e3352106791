// CZkMixBus: the dynamic-range window. Its top follows the loudest input above the threshold
// (compressed by the ratio), falls back with the release coefficient per frame, and is published
// to the node's output game parameter; the voices below read the top with the bus volume.
#include "ZkAudiolib/Common/MixGraph/CZkMixBus.h"

#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Mixing/ZkFastMath.h"
#include "ZkAudiolib/Common/MixGraph/ZkRendererCalls.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
// Properties of the bus node and the game-parameter targets that replace them when bound.
constexpr uint32_t kThresholdProperty = 27;
constexpr uint32_t kRatioProperty = 28;
constexpr uint32_t kReleaseProperty = 29;
constexpr uint32_t kThresholdTarget = 34;
constexpr uint32_t kReleaseTarget = 35;
constexpr uint32_t kRatioTarget = 36;
// The window's release is timed at this rate whatever the engine's.
constexpr float kReleaseRate = 48000.0f;
// A top still this far above its target keeps the bus alive.
constexpr float kMovingMarginDb = 0.5f;

float ReadWindowParameter(const CZkHierarchyNode& node, uint32_t property, uint32_t target, CZkGameObject* object)
{
    // Uses the game-parameter modulator only when the node's target list has this target's bit set
    // and an RTPC manager exists; otherwise the node's static property is read. The key is the
    // bus's game object, or global when there is none. The const_cast is needed because
    // GetModulatorValue takes a non-const list.
    auto& targets = const_cast<CZkParamTargetList&>(node.ParamTargets());
    if ((targets.UsedBits() >> target & 1u) != 0 && g_pRTPCMgr != nullptr)
    {
        const ZkRTPCKey key =
            object != nullptr ? ZkRTPCKey::ForObject(static_cast<CZkRegisteredObj*>(object)) : ZkRTPCKey::Global();
        return g_pRTPCMgr->GetModulatorValue(&targets, target, key);
    }
    return node.GetFloatProperty(property);
}

float ReleaseCoefficient(float releaseSeconds)
{
    // A non-positive or NaN release gives 0, so the top drops straight to its target. Example:
    // 1024 frames per buffer and 0.5 s give exp(−1024 / 24000) ≈ 0.958.
    if (!(releaseSeconds > 0.0f))
        return 0.0f;
    return std::exp(-static_cast<float>(ZkAudioSettings::FramesPerBuffer()) / (releaseSeconds * kReleaseRate));
}

// Example: ratio 4 gives 0.75 of the excess kept, ratio 1 gives 0, and a ratio of 0 or below gives
// 0.
float RatioFactor(float ratio) { return ratio > 0.0f ? 1.0f - 1.0f / ratio : 0.0f; }
} // namespace

void CZkMixBus::InitWindow(const CZkHierarchyNode& node)
{
    // Setting windowFlags outright leaves only the enabled bit, so dB mode and releasing are
    // cleared. m_window must not be null.
    windowFlags = kWindowEnabled;
    CZkGameObject* object = m_key.GameObject();
    m_window->thresholdDb = ReadWindowParameter(node, kThresholdProperty, kThresholdTarget, object);
    m_window->ratioFactor = RatioFactor(ReadWindowParameter(node, kRatioProperty, kRatioTarget, object));
    m_window->releaseCoefficient = ReleaseCoefficient(ReadWindowParameter(node, kReleaseProperty, kReleaseTarget, object));
}

void CZkMixBus::UpdateWindow()
{
    ZkBusWindow* window = m_window;
    const CZkHierarchyNode* node = m_key.Node();
    if (window == nullptr || (windowFlags & kWindowEnabled) == 0)
        return;
    // The parameters are read again on every update, so game-parameter changes take effect within
    // one buffer.
    if (node != nullptr)
    {
        CZkGameObject* object = m_key.GameObject();
        window->thresholdDb = ReadWindowParameter(*node, kThresholdProperty, kThresholdTarget, object);
        window->ratioFactor = RatioFactor(ReadWindowParameter(*node, kRatioProperty, kRatioTarget, object));
        window->releaseCoefficient =
            ReleaseCoefficient(ReadWindowParameter(*node, kReleaseProperty, kReleaseTarget, object));
    }
    const float threshold = window->thresholdDb;
    // Example: a peak of −6 dB, volume 0 dB, threshold −12 dB and ratio 4 give an excess of 6 and
    // a target of −12 + 6 × 0.75 = −7.5 dB.
    const float excess = window->inputPeakDb - m_volumeDb - threshold;
    float target = excess > 0.0f ? threshold + excess * window->ratioFactor : threshold;
    const float c = window->releaseCoefficient;
    bool moving = false;
    if ((windowFlags & kWindowDbMode) != 0)
    {
        // A rising target is taken at once; only falls are smoothed by the release coefficient.
        if (target >= window->top)
        {
            moving = target > window->top;
            window->top = target;
        }
        else
        {
            // Example: with c 0.958, top −7.5 and target −12, the new top is about −7.69. That is
            // still at least 0.5 dB above target, so the bus counts as moving.
            window->top = (1.0f - c) * target + c * window->top;
            moving = window->top >= target + kMovingMarginDb;
            target = window->top;
        }
    }
    else
    {
        // In linear mode the top is smoothed as an amplitude, and the comparison and published
        // value use it converted back to dB.
        const float linear = ZkDecibelsToLinear(target);
        if (linear >= window->top)
        {
            moving = linear > window->top;
            window->top = linear;
        }
        else
        {
            window->top = (1.0f - c) * linear + c * window->top;
            const float topDb = ZkFastLinToDB(window->top);
            moving = topDb >= target + kMovingMarginDb;
            target = topDb;
        }
    }
    // kWindowReleasing is set while the top rises or is still falling more than the margin above
    // its target.
    windowFlags = static_cast<uint8_t>(moving ? windowFlags | kWindowReleasing : windowFlags & ~kWindowReleasing);
    window->topWithVolumeDb = target + m_volumeDb;
    // Publishes the value only when the node's stored property 30 is non-zero, and passes target
    // through GetStoredProperties31And32.
    if (node != nullptr)
        if (const uint32_t parameter = node->GetStoredProperty30())
            RendererCalls::RecordGameParameterOutput(parameter, m_key.GameObjectID(),
                                                     node->GetStoredProperties31And32(target));
    // Resetting the peak lets the next buffer's inputs set it afresh.
    window->inputPeakDb = kNoLevelDb;
}
} // namespace ZK::SoundEngine
