// What the game's start-up (Init_Engine, level 0's init) changes for the
// whole process, put back around each test: the start-up globals, the
// record keeper, the draw-object and progress hooks, the cursors, the
// collision flags, the picture quality, the clocks and the file service's
// failure injection.
#pragma once

#include "engine/graphics/r0_device_texture.h"
#include "engine/host/host_child_fake.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_cursor_fake.h"
#include "engine/host/host_file_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_video_fake.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_clock.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_linkage.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/ob_draw.h"
#include "game/shell/gs_globals.h"
#include "learning/tr_tutrec.h"

#include <cstdint>

class GsStartUpScope {
  public:
    GsStartUpScope() { Reset(); }
    ~GsStartUpScope() { Reset(); }
    GsStartUpScope(const GsStartUpScope&) = delete;
    GsStartUpScope& operator=(const GsStartUpScope&) = delete;

  private:
    void Reset() {
        GsResetGlobals();
        DestroyGlobalTUTREC();
        ObDrawSetCreatedHook(nullptr);
        ObDrawSetDestroyedHook(nullptr);
        RsResourceManager::SetLoadProgressHook(nullptr);
        RsResourceManager::SetShowLoadProgress(true);
        RsResourceManager::Reset();
        HostResourceClear();
        HostCursorReset();
        R0CursorCacheReset();
        R0LinkageUnload();
        ClCollisionManager::SetObjectFlags(m_objectFlags);
        R0TextureSetJpegQuality(m_jpegQuality);
        EngineSetApplicationServices(nullptr);
        HostProcessReset();
        HostVideoReset();
        // The engine clock counts from the host clock's first reading: both
        // start over, or an earlier test's start leaves times wrapped.
        HostClockReset();
        R0ClockReset();
        HostFileFailChangesFrom(0);
    }

    uint32_t m_objectFlags = ClCollisionManager::GetObjectFlags();
    int32_t m_jpegQuality = R0TextureGetJpegQuality();
};
