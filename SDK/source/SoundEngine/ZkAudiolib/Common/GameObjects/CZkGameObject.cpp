/*
 * Implements a game object's lazily made components and its reference count. Components sit in
 * fixed slots and are created by GetOrCreate in the game-object pool. Each is stored, given its
 * owner and initialised with the object's id, and is deleted again when Init fails. AddRef,
 * Release and ReleaseRegistryReference keep the count and ask the registry manager to activate or
 * deactivate the emitter as the object crosses the active threshold. The last reference deletes
 * the object as a CZkRegisteredObj, whose destructor clears the object's switches and
 * parameter-scope values.
 */
#include "ZkAudiolib/Common/GameObjects/CZkGameObject.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/GameObjects/CZkEmitter.h"
#include "ZkAudiolib/Common/GameObjects/CZkListener.h"
#include "ZkAudiolib/Common/GameObjects/CZkListenerRouting.h"
#include "ZkAudiolib/Common/GameObjects/CZkObjectValueList.h"
#include "ZkAudiolib/Common/GameObjects/CZkPerObjectNodeList.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/GameObjects/CZkTrackedNodeSet.h"
#include "ZkAudiolib/Common/GameObjects/IZkObjectGeometry.h"
#include "ZkAudiolib/Common/GameObjects/ZkScopedValues.h"

namespace ZK::SoundEngine
{
namespace
{
template <typename T>
T* MakeComponent()
{
    // The default maker allocates T in the game-object pool.
    return ZK::ZkNew<T>(CZkGameObject::kPool);
}

// The geometry is only an interface here: the positioning makes it.
template <>
IZkObjectGeometry* MakeComponent<IZkObjectGeometry>()
{
    // This specialisation is needed because the geometry type is abstract and cannot be allocated
    // by ZkNew.
    return MakeObjectGeometry(CZkGameObject::kPool);
}
} // namespace

CZkGameObject::~CZkGameObject() { DestroyComponents(); }

void CZkGameObject::DestroyComponents()
{
    for (CZkObjectComponent*& slot : m_slots)
    {
        // Each slot is nulled before its component is deleted, so the object never holds a pointer
        // to a component being torn down.
        if (slot != nullptr)
        {
            CZkObjectComponent* component = slot;
            slot = nullptr;
            ZK::ZkDelete(kPool, component);
        }
    }
}

CZkRegisteredObj::~CZkRegisteredObj()
{
    // Removes every switch value and every scoped parameter value kept under this object, using a
    // key that names only the object.
    ZkScopedValues::ClearSwitches(this);
    ZkRTPCKey key;
    key.gameObject = this;
    ParamScope().Clear(key);
}

void CZkGameObject::DestroySelf()
{
    // Every game object is made as a CZkRegisteredObj (the registry's creator).
    ZK::ZkDelete(kPool, static_cast<CZkRegisteredObj*>(this));
}

void CZkGameObject::AddRef()
{
    // A registered object held only by the registry (count 1) becomes active on this call. Its
    // count goes to 2 and its emitter is activated. An unregistered object, or one already at 2 or
    // more, only has its count incremented.
    if (m_refCount <= 1 && IsRegistered())
    {
        ++m_refCount;
        if (m_refCount > 1 && g_pRegistryMgr != nullptr)
            g_pRegistryMgr->ActivateEmitter(this);
        return;
    }
    ++m_refCount;
}

void CZkGameObject::Release()
{
    // Activity is sampled before the decrement. The registry is asked to deactivate when the last
    // reference goes, or when a registered object drops from 2 to 1. An unregistered object going
    // from 3 to 2 stays active and triggers no call.
    const bool wasActive = IsActive();
    const uint32_t oldCount = m_refCount--;
    if (g_pRegistryMgr != nullptr && (oldCount == 1 || (wasActive && IsRegistered() && m_refCount < 2)))
        g_pRegistryMgr->DeactivateEmitter(this);
    if (m_refCount == 0)
        DestroySelf();
}

void CZkGameObject::ReleaseRegistryReference()
{
    const uint32_t oldCount = m_refCount--;
    // The registry's reference is dropped and the object becomes unregistered. If holders remain,
    // IsActive stays true, so the emitter is neither deactivated nor destroyed here. For example,
    // a count of 3 becomes 2 and the object stays in use.
    m_registered = 0;
    if (oldCount == 1)
    {
        if (g_pRegistryMgr != nullptr)
            g_pRegistryMgr->DeactivateEmitter(this);
        DestroySelf();
    }
}

template <typename T>
T* CZkGameObject::GetOrCreate(uint32_t slot, ZKRESULT* result)
{
    // An existing component is returned as it is, with ZK_Success, and is not initialised again.
    if (m_slots[slot] != nullptr)
    {
        if (result != nullptr)
            *result = ZK_Success;
        return static_cast<T*>(m_slots[slot]);
    }
    T* component = MakeComponent<T>();
    if (component == nullptr)
    {
        if (result != nullptr)
            *result = ZK_InsufficientMemory;
        return nullptr;
    }
    // The component is stored and given its owner before Init runs. A refused Init empties the
    // slot again and deletes the component, so a later call can retry.
    m_slots[slot] = component;
    component->owner = this;
    const ZKRESULT initResult = component->Init(m_id);
    if (result != nullptr)
        *result = initResult;
    if (initResult != ZK_Success)
    {
        m_slots[slot] = nullptr;
        ZK::ZkDelete(kPool, component);
        return nullptr;
    }
    return component;
}

CZkEmitter* CZkGameObject::Emitter() const { return static_cast<CZkEmitter*>(m_slots[ZkComponentSlot_Emitter]); }
CZkListener* CZkGameObject::Listener() const { return static_cast<CZkListener*>(m_slots[ZkComponentSlot_Listener]); }
CZkListenerRouting* CZkGameObject::ListenerRouting() const
{
    return static_cast<CZkListenerRouting*>(m_slots[ZkComponentSlot_ListenerRouting]);
}
IZkObjectGeometry* CZkGameObject::Geometry() const
{
    return static_cast<IZkObjectGeometry*>(m_slots[ZkComponentSlot_Geometry]);
}
CZkObjectValueList* CZkGameObject::ValueList() const
{
    return static_cast<CZkObjectValueList*>(m_slots[ZkComponentSlot_ValueList]);
}

CZkPerObjectNodeList* CZkGameObject::PerObjectNodeList() const
{
    return static_cast<CZkPerObjectNodeList*>(m_slots[ZkComponentSlot_PerObjectNodeList]);
}

CZkPerObjectNodeList* CZkRegisteredObj::GetOrCreatePerObjectNodeList()
{
    // The per-object node list is created only through the registered-object type.
    return GetOrCreate<CZkPerObjectNodeList>(ZkComponentSlot_PerObjectNodeList, nullptr);
}

CZkTrackedNodeSet* CZkGameObject::TrackedNodeSet() const
{
    return static_cast<CZkTrackedNodeSet*>(m_slots[ZkComponentSlot_TrackedNodeSet]);
}

CZkTrackedNodeSet* CZkGameObject::GetOrCreateTrackedNodeSet()
{
    return GetOrCreate<CZkTrackedNodeSet>(ZkComponentSlot_TrackedNodeSet, nullptr);
}

CZkListenerRouting* CZkGameObject::GetListenerRouting() const
{
    CZkListenerRouting* own = ListenerRouting();
    // Falls back to the default routing only if it already exists, and never creates it.
    return own != nullptr ? own : CZkListenerRouting::ExistingDefault();
}

const ZkSortedIdArray& CZkGameObject::GetListenerSet() const
{
    // A static empty array gives callers a valid reference even when there is no routing at all.
    static const ZkSortedIdArray kNoListeners;
    const CZkListenerRouting* routing = GetListenerRouting();
    return routing != nullptr ? routing->Listeners() : kNoListeners;
}

uint32_t CZkGameObject::GetRayCount() const
{
    const CZkEmitter* emitter = Emitter();
    // For example, an emitter with 2 positions heard by 3 listeners gives 6 rays.
    return emitter != nullptr ? uint32_t{emitter->PositionCount()} * GetListenerSet().Length() : 0;
}

ZKRESULT CZkGameObject::UseBuiltInParam(uint32_t type)
{
    CZkEmitter* emitter = Emitter();
    // An object without an emitter has no built-in values to refresh and succeeds without making a
    // geometry.
    if (emitter == nullptr)
        return ZK_Success;
    ZKRESULT result = ZK_Success;
    IZkObjectGeometry* geometry = GetOrCreateGeometry(&result);
    if (geometry == nullptr)
        return result;
    // UseBuiltIn is always called first, so the type is marked even when the emitter is already
    // dirty. Update runs when the type is new or the emitter has moved.
    if (geometry->UseBuiltIn(type) || emitter->IsDirty())
        geometry->Update();
    return ZK_Success;
}

CZkEmitter* CZkGameObject::GetOrCreateEmitter() { return GetOrCreate<CZkEmitter>(ZkComponentSlot_Emitter, nullptr); }
CZkListener* CZkGameObject::GetOrCreateListener() { return GetOrCreate<CZkListener>(ZkComponentSlot_Listener, nullptr); }
CZkListenerRouting* CZkGameObject::GetOrCreateListenerRouting(ZKRESULT* result)
{
    return GetOrCreate<CZkListenerRouting>(ZkComponentSlot_ListenerRouting, result);
}
IZkObjectGeometry* CZkGameObject::GetOrCreateGeometry(ZKRESULT* result)
{
    return GetOrCreate<IZkObjectGeometry>(ZkComponentSlot_Geometry, result);
}

CZkObjectValueList* CZkGameObject::GetOrCreateValueList()
{
    return GetOrCreate<CZkObjectValueList>(ZkComponentSlot_ValueList, nullptr);
}
} // namespace ZK::SoundEngine
