/*
 * Drives the graphics manager's own camera assignment from tests, and resets the manager around a
 * test through GrManagerScope.
 */
#include "tests/support/gr_channels.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_camera.h"

void GrTestSetChannelCamera(int32_t channel, ObCamera* camera) {
    if (camera == nullptr) {
        if (ObCamera* holder = GrGraphicsManagerGetChannelCamera(channel))
            GrGraphicsManagerReleaseCameraChannel(holder);
        return;
    }
    GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0); // nothing when initialised
    // Gives up any channel the camera already holds, so that the update assigns it afresh from
    // requestedChannel.
    GrGraphicsManagerReleaseCameraChannel(camera);
    camera->requestedChannel = channel;
    camera->SetOnOff(true);
    RsCameraList& cameras = RsResourceManager::CallerSlot().cameras;
    // Taken before Add, so it is the index of the entry to remove after the update.
    const uint32_t at = cameras.GetCount();
    cameras.Add(camera);
    GrGraphicsManagerUpdate();
    cameras.RemoveAt(at);
}

GrManagerScope::GrManagerScope() {
    GrGraphicsManagerReset();
}

GrManagerScope::~GrManagerScope() {
    GrGraphicsManagerReset();
}
