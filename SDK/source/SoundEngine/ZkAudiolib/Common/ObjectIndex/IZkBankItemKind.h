// The kind of one hierarchy item type that the bank parser builds objects for: the object-index
// table its objects live in, its constructor and its bank-body reader. The parser looks an item's
// id up in the kind's table, references an object that is already there (reading it again only
// when the kind asks for it: sounds and play actions) and otherwise creates and reads a new one
// under the global engine lock. Buses add what the top-level bus rule needs.
//
// Each owner of bank items implements its kinds here, below the bank parser that calls them; the
// parser's registry of kinds is Banks/BankItemKinds.h.
//
// Threading: the operations run on the bank thread under the locks the parser holds (Create and
// Read under the global engine lock, except Create of a kind that indexes after reading).
// Ownership: the kinds are static objects of their owners; the registry only points at them.
#pragma once

#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

#include <ZK/SoundEngine/Common/ZkResult.h>

#include <cstdint>

namespace ZK::SoundEngine
{
struct LoadedBank;
class IZkBankBusKind;

class IZkBankItemKind
{
public:
    virtual ZkIndexKind Table() const = 0;
    // A body shorter than this is malformed (7): the id, and what Create reads besides.
    virtual uint32_t MinimumBodyBytes() const { return sizeof(uint32_t); }
    // A new object for the item body (its first u32 is the id), holding one reference and already
    // in its table (unless IndexesAfterRead); null when out of memory or when the body names
    // nothing the kind can create.
    virtual CZkIndexedObject* Create(const uint8_t* body, uint32_t size) = 0;
    // Reads the body into the object: 1; 91 when the object was already complete; a failure code.
    virtual ZKRESULT Read(CZkIndexedObject* object, const uint8_t* body, uint32_t size, LoadedBank& bank,
                          bool alreadyPresent) = 0;
    // Whether an object already present is read again from a new bank (sounds whose media the game
    // did not set, play actions without flag 0x20).
    virtual bool ReadsAgain(CZkIndexedObject*) { return false; }
    // Events are created outside the engine lock and put into their table after a successful read.
    virtual bool IndexesAfterRead() const { return false; }
    virtual ZKRESULT AddToIndex(CZkIndexedObject*) { return ZK_Success; }
    virtual IZkBankBusKind* AsBus() { return nullptr; }

protected:
    ~IZkBankItemKind() = default;
};

// Buses of item type 8: the engine's list of top-level buses and their output devices.
class IZkBankBusKind : public IZkBankItemKind
{
public:
    IZkBankBusKind* AsBus() override { return this; }
    // The first bus of the engine's top-level list, or null.
    virtual CZkIndexedObject* FirstTopLevelBus() = 0;
    virtual bool IsTopLevel(CZkIndexedObject* bus) = 0;
    // Adds a top-level bus to the list unless it is there. 1, or 52 when the list cannot grow.
    virtual ZKRESULT AddTopLevelBus(CZkIndexedObject* bus) = 0;
    // The bus's device share-set id, or that of its nearest ancestor that has one (kept in the
    // bus); kNoDevice when none has one.
    virtual uint32_t ResolveDeviceID(CZkIndexedObject* bus) = 0;
    virtual void SetDeviceID(CZkIndexedObject* bus, uint32_t deviceID) = 0;

    static constexpr uint32_t kNoDevice = 0xFFFFFFFFu;

protected:
    ~IZkBankBusKind() = default;
};
} // namespace ZK::SoundEngine
