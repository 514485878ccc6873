// Shared set-up of the archive tests: a sandbox with the resource folder and
// a manager that knows the engine's form types.
#pragma once

#include "engine/platform/rs_manager.h"
#include "engine/util/r0_location.h"
#include "tests/engine/platform/level_heap_failures.h"
#include "tests/support/location_sandbox.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class ArchiveTest : public ::testing::Test {
  protected:
    // First member, so the last to go: after the fixture's TearDown.
    LevelHeapFailureGuard failures;

    void SetUp() override { ASSERT_TRUE(sandbox.Ready()); }

    // Saves the archive in the program folder (a resource folder).
    void Save(const ArchiveWriter& archive, const std::string& name = "test.qvr") {
        ASSERT_TRUE(archive.Save(sandbox.App() + "/" + name));
    }
    void SaveBytes(const std::vector<uint8_t>& bytes, const std::string& name = "test.qvr") {
        ArchiveWriter raw;
        raw.Bytes() = bytes;
        Save(raw, name);
    }
    int32_t Load(RsManager& manager, const std::string& name = "test.qvr") {
        return manager.LoadFile(R0_LOC_RESOURCEPATH_ID, name.c_str());
    }

    LocationSandbox sandbox;
};

// A manager with the engine's table registered.
class EngineTableManager : public RsManager {
  public:
    EngineTableManager() { RegisterFormTypes(RsFormTypeGetTable(), RsFormTypeGetCount(), false); }
};

inline uint32_t ReadWord(const void* bytes, uint32_t offset = 0) {
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(bytes) + offset, 4);
    return value;
}

// A level record ("LvFm") with its flags and archive names.
inline ArchiveBytes LevelRecord(uint32_t flags, const std::vector<std::string>& files = {}) {
    ArchiveBytes level;
    level.U32(flags).U32(0).U32(0).U32(0).F32(0).F32(0).F32(0).F32(0).U32(uint32_t(files.size()));
    for (const std::string& file : files)
        level.StoredString(file);
    return level;
}
