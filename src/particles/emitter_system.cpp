// The emitter system: the list of emitters, its set-up and tear-down, and the
// creation, cloning, look-up and release of one emitter.
#include <cstring>
#include <new>

#include "particles/emitters.h"
#include "particles/particle_store.h"
#include "render/particle_buffer.h"
#include "support/inspection_hooks.h"
#include "support/linked_list.h"

namespace pgfx {

// Keeps emitter records in a linked list beside a map from handle to list node, and changes the
// two together so that a handle resolves without a walk. Creating and cloning both go through
// AddEmitterRecord, which gathers storage, buffer, node and map entry before filling the record,
// then through SetUpBuffer. Both return 0 until InitialiseEmitters has set Ready. A release frees
// what the record owns before removing its node, because the record holds the pointers to it.
EmitterSystem gEmitters;

namespace {

void FreeEmitterResources(ParticleEmitter* emitter) {
    FreeParticleBlocks(emitter->ParticleMemory);
    emitter->Particles = nullptr;
    emitter->ParticleMemory = nullptr;
    if (emitter->Buffer) ReleaseParticleBuffer(emitter->Buffer);
    emitter->Buffer = nullptr;
}

void FreeEveryEmitter() {
    // The walk moves the list's own cursor, so this must not run inside another walk of the list.
    for (auto* emitter = static_cast<ParticleEmitter*>(ListFirst(gEmitters.List)); emitter;
         emitter = static_cast<ParticleEmitter*>(ListNext(gEmitters.List))) {
        NoteEmitterReleased(emitter->Handle, emitter->EmitterLife, emitter->Running);
        FreeEmitterResources(emitter);
    }
    ListClear(gEmitters.List);
    // The nodes went with ListClear, so the map must not keep pointers to them. NextHandle is not
    // reset, which keeps old handles from matching new emitters.
    gEmitters.Nodes.clear();
}

// Adds a record with its own particle storage, buffer and handle: a copy of
// `source`, or zeros when there is none. Null, with nothing left behind,
// when any part cannot be had.
ParticleEmitter* AddEmitterRecord(const ParticleEmitter* source, std::uint32_t capacity) {
    if (gEmitters.NextHandle == 0) return nullptr;  // every handle has been given out
    void* memory = nullptr;
    ParticleBlock* particles = AllocateParticleBlocks(capacity, memory);
    if (!particles) return nullptr;
    ParticleBuffer* buffer = CreateParticleBuffer(capacity);
    if (!buffer) {
        FreeParticleBlocks(memory);
        return nullptr;
    }
    auto* emitter = static_cast<ParticleEmitter*>(ListAdd(gEmitters.List));
    bool indexed = false;
    if (emitter) {
        try {
            // The new record is at the head of the list. NextHandle advances only on success, so a
            // failure here uses up no handle.
            indexed = gEmitters.Nodes.emplace(gEmitters.NextHandle, ListHeadNode(gEmitters.List)).second;
        } catch (const std::bad_alloc&) {
            indexed = false;
        }
    }
    if (!indexed) {
        if (emitter) ListRemoveNode(gEmitters.List, ListHeadNode(gEmitters.List));
        ReleaseParticleBuffer(buffer);
        FreeParticleBlocks(memory);
        return nullptr;
    }

    if (source) {
        // This also copies the source's pointers and handle. The assignments below must follow it,
        // or both records would own, and later free, the same storage.
        std::memcpy(emitter, source, sizeof(ParticleEmitter));
    } else {
        std::memset(emitter, 0, sizeof(ParticleEmitter));
    }
    emitter->Buffer = buffer;
    emitter->Particles = particles;
    emitter->ParticleMemory = memory;
    // After 4294967295 is given out the counter wraps to 0, which makes every later call fail at
    // the first test.
    emitter->Handle = gEmitters.NextHandle++;
    return emitter;
}

void SetUpBuffer(const ParticleEmitter* emitter) {
    SetParticleBufferChannel(emitter->Buffer, static_cast<std::uint32_t>(emitter->ChannelID));
    SetParticleBufferBlendMode(emitter->Buffer, emitter->BlendMode);
    SetParticleBufferTexture(emitter->Buffer, emitter->TextureHandle);
    FillParticleTexCoords(emitter->Buffer);
}

}  // namespace

void InitialiseEmitters() {
    ShutdownEmitters();
    if (!gEmitters.List) gEmitters.List = ListCreate(sizeof(ParticleEmitter));
    gEmitters.Ready = gEmitters.List ? 1 : 0;
}

void ShutdownEmitters() {
    if (gEmitters.List) {
        FreeEveryEmitter();
        ListDestroy(gEmitters.List);
        gEmitters.List = nullptr;
    }
    gEmitters.Ready = 0;
}

void ReleaseAllEmitters() {
    if (gEmitters.List) FreeEveryEmitter();
}

ParticleEmitter* FindEmitter(std::int32_t handle) {
    if (!gEmitters.List || handle == 0) return nullptr;
    // Handles above 2147483647 reach scripts as negative numbers, and the cast restores them: -1
    // looks up 4294967295.
    const auto found = gEmitters.Nodes.find(static_cast<std::uint32_t>(handle));
    if (found == gEmitters.Nodes.end()) return nullptr;
    return static_cast<ParticleEmitter*>(found->second->Element);
}

std::int32_t CreateEmitter(std::int32_t maxParticles) {
    // Counts below 1 are refused before the conversion, which would turn -1 into a capacity of
    // 4294967295.
    if (!gEmitters.Ready || !gEmitters.List || maxParticles < 1) return 0;
    const auto capacity = static_cast<std::uint32_t>(maxParticles);
    ParticleEmitter* emitter = AddEmitterRecord(nullptr, capacity);
    if (!emitter) return 0;
    emitter->Allocated = 1;
    emitter->ParticlesPerEmittion = 1;
    emitter->MaxParticles = capacity;
    emitter->Capacity = capacity;
    SetUpBuffer(emitter);
    return static_cast<std::int32_t>(emitter->Handle);
}

std::int32_t CloneEmitter(std::int32_t sourceHandle) {
    if (!gEmitters.Ready || !gEmitters.List) return 0;
    const ParticleEmitter* source = FindEmitter(sourceHandle);
    if (!source) return 0;
    ParticleEmitter* emitter = AddEmitterRecord(source, source->Capacity);
    if (!emitter) return 0;
    // The copy starts its own run: not running, no particles, a fresh schedule.
    emitter->EmissionTime = 0.0f;
    emitter->EmissionCount = 0;
    emitter->Running = 0;
    // Only the settings are copied, not the particles, so the source's count would describe slots
    // that were never filled.
    emitter->LiveCount = 0;
    SetUpBuffer(emitter);
    return static_cast<std::int32_t>(emitter->Handle);
}

void ReleaseEmitterRecord(ParticleEmitter* emitter) {
    if (!gEmitters.List || !emitter) return;
    NoteEmitterReleased(emitter->Handle, emitter->EmitterLife, emitter->Running);
    FreeEmitterResources(emitter);
    const auto found = gEmitters.Nodes.find(emitter->Handle);
    // The node is used only if it really holds this record; otherwise the list is asked to remove
    // the record by its address.
    if (found != gEmitters.Nodes.end() && found->second->Element == emitter) {
        // Erasing the entry invalidates the iterator, so the node is saved first.
        ListNode* node = found->second;
        gEmitters.Nodes.erase(found);
        ListRemoveNode(gEmitters.List, node);
    } else {
        ListRemove(gEmitters.List, emitter);
    }
}

void ReleaseEmitter(std::int32_t handle) {
    if (!gEmitters.Ready) return;
    ReleaseEmitterRecord(FindEmitter(handle));
}

}  // namespace pgfx
