// IZkObjectGeometry: a game object's geometry component as the object and the registry see it.
// The registry has it rebuilt when the emitter moved (each tick, CZkRegistryMgr::UpdatePositions)
// and clears its built-in parameters when the object stops being active; the object has it mark a
// built-in parameter in use when one is read (CZkGameObject::UseBuiltInParam). The rays, and the
// built-in parameters pushed from them, are the positioning's (Positioning/CZkGeometryParams.h),
// which needs the game-parameter manager and the positioning maths above the game objects.
//
// A game object makes its geometry on first need with MakeObjectGeometry, declared here and defined
// by the positioning (Positioning/CZkGeometryParams.cpp).
//
// Threading: audio thread, under the global engine lock. Ownership: a component of its game object
// (memory pool 4), which destroys it through the component base.
#pragma once

#include "ZkAudiolib/Common/GameObjects/CZkObjectComponent.h"

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <cstdint>

namespace ZK::SoundEngine
{
class IZkObjectGeometry : public CZkListedComponent<IZkObjectGeometry>
{
public:
    // Rebuilds the rays and pushes the built-in parameters in use; clears the emitter's dirty bit.
    virtual void Update() = 0;
    // Marks built-in parameter type `type` (1 to 16) in use: true when it was not in use yet.
    virtual bool UseBuiltIn(uint32_t type) = 0;
    // No built-in parameter is in use any more.
    virtual void ClearBuiltInMask() = 0;
};

// Makes a geometry component in memory pool `pool`; null when out of memory.
IZkObjectGeometry* MakeObjectGeometry(ZkMemoryId pool);
} // namespace ZK::SoundEngine
