// World objects: the sector objects of the sector tree's leaves, objects
// sorted into sectors, the sector pass of each camera and the draw of the
// visible segments.
#include "engine/scene/ob_world.h"

#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_world_sectors.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t AMBIENT_AT = 84; // RGBA floats in the instance record
constexpr uint32_t SECTORS_REFERENCE = 2;

// Lets every object of the queue go: out of it (queued flag and parent link
// cleared) and out of the sector system.
void LetGo(EvEventQueue* queue) {
    ObBase* object = nullptr;
    queue->Reset();
    while (queue->Next(&object) == 0) {
        object->flags &= ~OB_FLAG_IN_WORLD_SECTOR;
        // Unlinked by hand: RemoveObject would finish the kill of a dead
        // object, and a queue being deleted must not run kills.
        queue->Remove(object);
        object->flags &= ~OB_FLAG_QUEUED;
        object->parent = nullptr;
    }
}

// Takes every object out of the queue and kills it. A walk over the queue
// may be under way (a sector object's update killing the world): its cursor
// is kept and follows the removals.
void KillAll(EvEventQueue* queue) {
    EvEventQueue::State outer;
    queue->SaveState(&outer);
    queue->Reset();
    ObBase* object = nullptr;
    while (queue->Next(&object) == 0) {
        object->flags &= ~OB_FLAG_IN_WORLD_SECTOR;
        // A dead object's removal finishes its kill.
        if (queue->RemoveObject(object) == OB_RESULT_REMOVED)
            object->Kill();
    }
    queue->RestoreState(&outer);
}

// Reports the segments a world draw asked for (what "worlddraw"; x the
// count, args the first five, subject the world).
void ReportDraw(const ObWorld* world, const int32_t* segments, uint32_t count) {
    GrCall call;
    call.what = "worlddraw";
    call.x = int32_t(count);
    call.subject = world;
    for (uint32_t i = 0; i < count && i < 5; ++i)
        call.args[i] = uint32_t(segments[i]);
    GrCallReport(call);
}

} // namespace

// ---- Sectors ----

ObWorldSector::~ObWorldSector() {
    if (objects != nullptr) {
        LetGo(objects);
        delete objects;
        objects = nullptr;
    }
}

int32_t ObWorldSector::Add(ObBase* object) {
    if (objects == nullptr) {
        objects = new (std::nothrow) EvEventQueue();
        if (objects == nullptr)
            return OB_ERROR_NO_MEMORY;
    }
    return objects->AddObject(object);
}

int32_t ObWorldSector::Remove(ObBase* object) {
    if (objects == nullptr)
        return OB_ERROR_NOT_FOUND;
    return objects->RemoveObject(object);
}

// ---- The world ----

ObWorld::ObWorld(uint32_t typeId, void* recordElement, const void* data, void* subList,
                 RsElementCache** entries)
    : ObDraw(typeId, recordElement, data, subList, entries) {
    SetClassBits(OB_MASK_WORLD);
    if (recordElement != nullptr && subList != nullptr &&
        RsReadU16(static_cast<const uint8_t*>(recordElement) + 4) > SECTORS_REFERENCE) {
        RsRecord* record = static_cast<RsRecord*>(
            ObFindRecordReference(recordElement, subList, SECTORS_REFERENCE));
        AttachSectors(ObWorldSectorsFromResource(record));
    }
    if (data != nullptr) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        float rgba[4];
        for (int i = 0; i < 4; ++i) {
            const uint32_t word = RsReadU32(bytes + AMBIENT_AT + 4 * i);
            std::memcpy(&rgba[i], &word, 4);
        }
        if (rgba[0] != 0.0f || rgba[1] != 0.0f || rgba[2] != 0.0f)
            GrGraphicsManagerSetAmbientColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    firstDrawPending = 0;
}

void ObWorld::AttachSectors(ObWorldSectors* tree) {
    if (sectors != nullptr || tree == nullptr || tree->nodeCount == 0)
        return;
    sectors = tree;
    ownSectors = new (std::nothrow) ObWorldSector*[sectors->nodeCount]();
    const uint32_t leaves = sectors->leafCount;
    visibleSegments = new (std::nothrow) int32_t[leaves > 0 ? leaves : 1];
    sectorDistances = new (std::nothrow) float[leaves > 0 ? leaves : 1]();
    shadowSegments = new (std::nothrow) int32_t[leaves > 0 ? leaves : 1];
    if (ownSectors == nullptr || visibleSegments == nullptr || sectorDistances == nullptr ||
        shadowSegments == nullptr) {
        // Without room the world keeps no sectors: nothing is sorted into
        // them and every segment is drawn.
        FreeSectors();
        return;
    }
    segmentRoom = leaves;
    for (uint32_t i = 0; i < sectors->nodeCount; ++i) {
        ObWorldSectorNode& node = sectors->nodes[i];
        if (node.firstChild != -1)
            continue;
        ObWorldSector* sector = new (std::nothrow) ObWorldSector(node.segment, model);
        ownSectors[i] = sector;
        node.sector = sector;
    }
}

void ObWorld::FreeSectors() {
    delete[] visibleSegments;
    visibleSegments = nullptr;
    delete[] sectorDistances;
    sectorDistances = nullptr;
    delete[] shadowSegments;
    shadowSegments = nullptr;
    visibleCount = 0;
    segmentRoom = 0;
    if (ownSectors != nullptr) {
        for (uint32_t i = 0; i < sectors->nodeCount; ++i) {
            ObWorldSector* sector = ownSectors[i];
            if (sector == nullptr)
                continue;
            // A tree shared with a later world keeps that world's sector.
            if (sectors->nodes[i].sector == sector)
                sectors->nodes[i].sector = nullptr;
            delete sector;
        }
        delete[] ownSectors;
        ownSectors = nullptr;
    }
}

ObWorld::~ObWorld() {
    FreeSectors();
    ObWorldSectorsDestroy(sectors);
    sectors = nullptr;
}

ObWorldSector* ObWorld::GetSector(int32_t sectorIndex) const {
    if (ownSectors == nullptr || sectorIndex < 0 || uint32_t(sectorIndex) >= sectors->nodeCount)
        return nullptr;
    return ownSectors[sectorIndex];
}

bool ObWorld::GetSectorVisibility(int32_t sectorIndex, uint32_t* stamp, uint32_t* channels) const {
    const ObWorldSector* sector = GetSector(sectorIndex);
    if (sector == nullptr)
        return false;
    *stamp = sector->stamp;
    *channels = sector->channels;
    return true;
}

int32_t ObWorld::Kill() {
    // The sector objects are this world's too, though no children queue
    // holds them: they die with it.
    if (ownSectors != nullptr) {
        for (uint32_t i = 0; i < sectors->nodeCount; ++i) {
            ObWorldSector* sector = ownSectors[i];
            if (sector != nullptr && sector->objects != nullptr)
                KillAll(sector->objects);
        }
    }
    if (sectorPasses > 0) {
        flags |= OB_FLAG_DEAD;
        killAfterPass = true;
        return OB_RESULT_LATER;
    }
    return ObDraw::Kill();
}

int32_t ObWorld::AddChild(ObBase* child) {
    if (child == nullptr || (child->flags & OB_FLAG_QUEUED) || child == this ||
        IsDescendantOf(child))
        return OB_ERROR_MISSING;
    if ((child->GetClassMask() & OB_MASK_POSITION) == 0 ||
        static_cast<ObPosition*>(child)->sectorIndex == -1)
        return ObDraw::AddChild(child);
    ObWorldSector* sector = GetSector(static_cast<ObPosition*>(child)->sectorIndex);
    if (sector == nullptr)
        return OB_ERROR_NOT_FOUND;
    const int32_t result = sector->Add(child);
    if (result >= 0) {
        child->flags |= OB_FLAG_IN_WORLD_SECTOR;
        child->parent = this;
    }
    return result;
}

int32_t ObWorld::RemoveChild(ObBase* child) {
    if (child == nullptr)
        return OB_ERROR_MISSING;
    if (child->flags & OB_FLAG_IN_WORLD_SECTOR) {
        if (child->parent != this)
            return OB_ERROR_NOT_QUEUED;
        // The sector's queue clears the parent link as it lets it go.
        return RemoveFromSector(child);
    }
    return ObDraw::RemoveChild(child);
}

int32_t ObWorld::RemoveFromSector(ObBase* object) {
    if (object == nullptr)
        return OB_ERROR_MISSING;
    if ((object->flags & OB_FLAG_IN_WORLD_SECTOR) == 0)
        return OB_OK;
    ObWorldSector* sector = (object->GetClassMask() & OB_MASK_POSITION)
                                ? GetSector(static_cast<ObPosition*>(object)->sectorIndex)
                                : nullptr;
    if (sector == nullptr)
        return OB_ERROR_NOT_FOUND;
    // Cleared first: a dead object's removal finishes its kill, and it must
    // not be touched after that.
    object->flags &= ~OB_FLAG_IN_WORLD_SECTOR;
    const int32_t result = sector->Remove(object);
    if (result < 0)
        object->flags |= OB_FLAG_IN_WORLD_SECTOR;
    return result;
}

void ObWorld::TakeOutOfSector(ObPosition* child) {
    if (child == nullptr || child->parent != this)
        return;
    if (RemoveFromSector(child) != OB_RESULT_REMOVED)
        return;
    ObDraw::AddChild(child);
}

int32_t ObWorld::Update(uint32_t frameArgument) {
    const int32_t result = ObPosition::Update(frameArgument);
    if (result < 0)
        return result;
    drawnChannels = (flags & OB_FLAG_VISIBLE) ? 0xFFFFFFFFu : 0u;
    return Submit();
}

namespace {

struct SectorPass {
    ObWorld* world;
    uint32_t channelBit;
    uint32_t now;
};

int32_t SeeSector(ObWorldSectors*, ObWorldSectorNode*, int32_t index, void* context) {
    SectorPass* pass = static_cast<SectorPass*>(context);
    ObWorld* world = pass->world;
    ObWorldSector* sector = world->GetSector(index);
    if (sector == nullptr)
        return 1;
    if (sector->stamp == pass->now) {
        sector->channels |= pass->channelBit;
    } else {
        sector->stamp = pass->now;
        sector->channels = pass->channelBit;
        EvEventQueue::UpdateObjects(sector->objects, 0);
    }
    if (sector->segment != -1 && world->visibleCount < world->segmentRoom)
        world->visibleSegments[world->visibleCount++] = sector->segment;
    return 1;
}

struct ShadowPass {
    ObWorld* world;
    int32_t* segments;
    uint32_t count;
};

int32_t ShadowSector(ObWorldSectors*, ObWorldSectorNode*, int32_t index, void* context) {
    ShadowPass* pass = static_cast<ShadowPass*>(context);
    const ObWorldSector* sector = pass->world->GetSector(index);
    if (sector != nullptr && sector->segment != -1 && pass->count < pass->world->segmentRoom)
        pass->segments[pass->count++] = sector->segment;
    return 1;
}

} // namespace

int32_t ObWorld::CollectVisibleSectors(ObCamera* camera) {
    if (camera == nullptr)
        return OB_ERROR_MISSING;
    visibleCount = 0;
    if (ownSectors == nullptr)
        return OB_OK;
    SectorPass pass{this, camera->channelMask, EvEventManager::GetMilliseconds()};
    ++sectorPasses;
    ObWorldSectorsWalkFrustum(sectors, camera->GetFrustum(), SeeSector, &pass);
    --sectorPasses;
    if (sectorPasses == 0 && killAfterPass) {
        killAfterPass = false;
        Kill(); // may destroy the world: nothing of it is touched after this
    }
    return OB_OK;
}

int32_t ObWorld::Render(ObCamera*) {
    if (visibleCount == 0)
        return OB_OK;
    R0Matrix m;
    if (ComputeWorldMatrix(&m) < 0)
        return OB_OK;
    ReportDraw(this, visibleSegments, visibleCount);
    if (model != nullptr)
        R0ModelDraw(model, &m, &scale, visibleSegments, int32_t(visibleCount));
    return OB_OK;
}

int32_t ObWorld::RenderShadowMap(ObCamera*) {
    if (ownSectors == nullptr || segmentRoom == 0)
        return OB_OK;
    R0Matrix m;
    if (ComputeWorldMatrix(&m) < 0)
        return OB_OK;
    ClAxisBox region;
    R0BoundsSetFromWorld(&region.min, &region.max);
    ShadowPass pass{this, shadowSegments, 0};
    ObWorldSectorsQueryBox(sectors, &region, ShadowSector, &pass);
    if (pass.count > 0) {
        ReportDraw(this, shadowSegments, pass.count);
        if (model != nullptr)
            R0ModelDraw(model, &m, &scale, shadowSegments, int32_t(pass.count));
    }
    return OB_OK;
}
