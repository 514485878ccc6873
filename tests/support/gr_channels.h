// Render channels for tests through the graphics manager's own camera
// assignment, and its reset.
#pragma once

#include <cstdint>

class ObCamera;

// A main context (made with 8 channels when there is none), in which the
// camera takes the channel as a switched-on camera of the caller's level
// that asks for it does: the camera holding it is switched off and gives it
// up. The camera is in the level's camera list only for that assignment.
// A null camera: the channel's camera gives its channel back.
void GrTestSetChannelCamera(int32_t channel, ObCamera* camera);

// A fixture member that resets the graphics manager (no context, default
// settings) when the test starts and again when it ends.
class GrManagerScope {
  public:
    GrManagerScope();
    ~GrManagerScope();
    GrManagerScope(const GrManagerScope&) = delete;
    GrManagerScope& operator=(const GrManagerScope&) = delete;
};
