// The message manager: per level, an ordered map from a 32-bit destination
// id to a message destination, created at level activation, destroyed at the
// level switch and walked once a frame by the frame's message step.
//
// Nothing in the engine registers a destination, so the map normally stays
// empty; the map is reachable for whoever adds one.
#pragma once

#include <cstdint>
#include <map>

// A receiver of messages. The map owns its destinations.
class MgMessageDestination {
  public:
    virtual ~MgMessageDestination() = default;
    // Called by the frame's message step; nothing is due by default.
    virtual void Update() {}
};

// Destinations by id; destroying the map destroys every destination in it.
class MgMessageDestinationMap {
  public:
    MgMessageDestinationMap() = default;
    virtual ~MgMessageDestinationMap();
    MgMessageDestinationMap(const MgMessageDestinationMap&) = delete;
    MgMessageDestinationMap& operator=(const MgMessageDestinationMap&) = delete;

    std::map<uint32_t, MgMessageDestination*> destinations;
};

enum : int32_t {
    MG_ERR_NO_MEMORY = -4, // SetupLevel: no memory for the map
    MG_ERR_NO_MAP = -4,    // Update: no map exists
};

class MgMessageManager {
  public:
    // Engine start-up step: nothing to do; 0.
    static int32_t Start();
    // Level activation: a new, empty map replaces any map left over;
    // 0, or -4 without memory (no map then).
    static int32_t SetupLevel();
    // Level switch: destroys the map and its destinations; none is left.
    static void DestroyLevel();
    // The frame's message step: visits the destinations in id order; 0, or
    // -4 when no map exists.
    static int32_t Update();
    // The current level's map, or null before the first activation and
    // between a level switch and the next activation.
    static MgMessageDestinationMap* GetDestinationMap();
};
