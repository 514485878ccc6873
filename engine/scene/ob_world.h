// World objects: the drawable holding a level's world geometry, one model
// whose segments are the parts of the world, and its sector tree
// (ob_world_sectors.h), which divides the world into boxes.
//
// For every leaf of the tree the world keeps an ObWorldSector (also put in
// the leaf's node), which holds the static objects placed in that part of
// the world. Such objects carry the in-world-sector flag and their sector
// index (the node's index); their parent is the world, but they sit in the
// sector's queue, not in the world's children queue. Each frame the frame
// pass asks the world for the sectors a camera sees (CollectVisibleSectors):
// the objects of a sector are updated only in frames in which some camera
// sees it, at most once, and the world draws only the segments of the
// sectors seen. An object of a sector that moves leaves the sector for good
// and becomes an ordinary child of the world.
//
// Main thread only.
#pragma once

#include "engine/scene/ob_draw.h"

#include <cstdint>

class EvEventQueue;
class ObCamera;
struct ObWorldSectors;
struct R0Model;

// The static objects of one leaf of the sector tree.
class ObWorldSector {
  public:
    ObWorldSector(int32_t segmentIndex, R0Model* worldModel)
        : segment(segmentIndex), model(worldModel) {}
    // Deletes the queue; its objects are let go first (queued flag, parent
    // link and in-world-sector flag cleared).
    virtual ~ObWorldSector();
    ObWorldSector(const ObWorldSector&) = delete;
    ObWorldSector& operator=(const ObWorldSector&) = delete;

    // Queues the object (the queue made on first use): 1000, -1002 when it
    // is queued already, -4 without memory for the queue.
    int32_t Add(ObBase* object);
    // Takes it out of the queue: 1001, 1002 when it was dead and got
    // killed, -1001 when the queue does not hold it, -5 without queue.
    int32_t Remove(ObBase* object);

    // Fields, in order.
    int32_t segment = -1;        // the world model's segment drawing the sector; -1 none
    uint32_t channels = 0;       // channel bits of the cameras that saw it at the stamp
    uint32_t stamp = 0xFFFFFFFF; // engine milliseconds of the frame it was last seen
    R0Model* model = nullptr;    // the world's; not owned
    EvEventQueue* objects = nullptr;
};

class ObWorld : public ObDraw {
  public:
    // Without a record: no model and no sector tree.
    ObWorld() { SetClassBits(OB_MASK_WORLD); }
    // ObDraw's construction; then the sector tree of the world-sector record
    // (the object record's third resource reference) with one sector per
    // leaf (the node's segment, the world's model), the segment list sized
    // by the sector count, and the record's ambient colour (4 floats at
    // byte 84) given to the current render camera when any of red, green
    // and blue is non-zero. The first draw is not pending.
    ObWorld(uint32_t typeId, void* element, const void* classData, void* subRecords,
            RsElementCache** cacheEntries);
    // The sectors go (their objects let go, the nodes' sector words
    // cleared) and the tree is destroyed by its ownership. The collision
    // manager holds its world by reference, which finds nothing from now on.
    ~ObWorld() override;

    uint32_t GetClass() const override { return OB_WORLD; }
    // Takes every sector object out of its sector and kills it, then
    // ObDraw's kill (which kills the children). Inside the world's own
    // sector pass (a sector object's update killing its world) the world is
    // only marked dead (1000): the pass ends the kill when it is over, since
    // the world's destruction would free the queue and the table it walks.
    int32_t Kill() override;
    // -3 for null, a queued object, the world itself or an ancestor of it. A
    // positioned child with a sector index other than -1 goes into that
    // sector (-5 when no sector has the index): on success it gets the
    // in-world-sector flag and the world as parent. Any other child is an
    // ordinary child (ObDraw's AddChild).
    int32_t AddChild(ObBase* child) override;
    // -3 for null; an object of a sector leaves it (RemoveFromSector, which
    // clears its parent link; -1001 when it is another world's), any other
    // child goes through ObDraw's removal.
    int32_t RemoveChild(ObBase* child) override;
    // -3 for null; 0 for an object without the in-world-sector flag; -5 when
    // its sector index names no sector of this world; else the sector's
    // Remove, and on success the flag is cleared.
    int32_t RemoveFromSector(ObBase* object);
    // A moved object of a sector: out of its sector and back as an ordinary
    // child (its sector index is the caller's to clear).
    void TakeOutOfSector(ObPosition* child);
    // Drawn channels: all bits when visible, else 0 (the world is never
    // culled as a whole); ObPosition's update; then Submit.
    int32_t Update(uint32_t frameArgument) override;

    // For the camera, before the world is drawn: walks the tree against its
    // frustum; each sector met that was already seen in this frame adds the
    // camera's channel bit, any other is stamped with the engine's
    // milliseconds, gets the bit as its channels and has its objects
    // updated now. The segments of the sectors met (not -1) make the
    // visible segment list. 0; -3 for a null camera. A world killed by one
    // of those updates is killed for good when the pass ends, which may
    // destroy it: the caller looks the world up again before using it.
    int32_t CollectVisibleSectors(ObCamera* camera);
    // The model with only the visible segments, at the world matrix and
    // scale, when there are any. 0.
    int32_t Render(ObCamera* camera) override;
    // The segments of every sector inside the shadow region's box, at the
    // world matrix and scale, whatever the cameras see; sectors are not
    // stamped and their objects not updated. 0.
    int32_t RenderShadowMap(ObCamera* camera) override;

    // The frame stamp (engine milliseconds) and the channel bits of the
    // cameras that saw the sector of that index: false when there is none.
    bool GetSectorVisibility(int32_t sectorIndex, uint32_t* stamp, uint32_t* channels) const;
    // The sector of that node index (null when the node is no leaf of this
    // world's tree).
    ObWorldSector* GetSector(int32_t sectorIndex) const;
    // The world's sector tree (null when it has none).
    ObWorldSectors* GetSectors() const { return sectors; }

    // Fields, in order.
    ObWorldSectors* sectors = nullptr;
    int32_t* visibleSegments = nullptr; // one entry per sector
    float* sectorDistances = nullptr;   // beside the segments; not filled
    uint32_t visibleCount = 0;
    // The world's own sectors by node index (null for inner nodes), so that
    // a world never deletes a sector another one put into a shared tree.
    ObWorldSector** ownSectors = nullptr;
    uint32_t segmentRoom = 0;          // entries of each segment list
    int32_t* shadowSegments = nullptr; // the shadow pass's own list
    uint32_t sectorPasses = 0;         // sector passes under way (they may nest)
    bool killAfterPass = false;        // killed inside a sector pass

    // The construction's step that takes the tree: one sector per leaf (the
    // node's segment, the world's model) and the segment lists. For a world
    // made without a record; a world with a tree keeps it.
    void AttachSectors(ObWorldSectors* tree);

  private:
    void FreeSectors();
};
