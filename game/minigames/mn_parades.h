// The rides of the parades: the Beach's submarine ride and the town's truck
// parade. A ride boards the avatar on a vehicle that follows splines and
// leaves it at an end marker.
#pragma once

#include <cstdint>

// What a ride calls when it has ended.
using ParadeEndCallback = void (*)();

class SubmarineParade {
  public:
    // A ride that calls onEnd when it is over.
    explicit SubmarineParade(ParadeEndCallback onEnd);
    ~SubmarineParade();
    SubmarineParade(const SubmarineParade&) = delete;
    SubmarineParade& operator=(const SubmarineParade&) = delete;

    // Boards the rider on the vehicle along the spline with the ride's
    // sound; the avatar leaves at the marker of that name.
    void Start(uint32_t vehicleId, uint32_t riderId, uint32_t splineId, uint32_t soundId,
               const char* endMarker);
    void Stop();

    ParadeEndCallback onEnd;
};

class TruckParade {
  public:
    // The parade's screen (an interface resource) and its two settings.
    void SetUp(uint32_t interfaceId, uint32_t first, uint32_t second);
    // Boards the avatar on the vehicle with the rider along the three
    // splines and starts the ride; the avatar leaves at the marker of that
    // name.
    void StartRide(uint32_t vehicleId, uint32_t riderId, uint32_t firstSpline,
                   uint32_t secondSpline, uint32_t thirdSpline, uint32_t flag, uint32_t count,
                   uint32_t soundId, const char* endMarker);
};

// The town's parade (level scope), or null outside the town.
extern TruckParade* CurrentTruckParade;
