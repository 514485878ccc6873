// Helpers of the record tests: a sandbox with the user database's folder,
// values in a record, and a listing of the store's files.
#pragma once

#include "engine/util/ut_data.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/qv_user.h"
#include "learning/qv_user_database.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/string_text.h"

#include <cstdint>
#include <string>
#include <vector>

// The common data location, where the database lives by default.
constexpr uint32_t kRecordsLoc = 0x40000002;

// The database folder below the sandbox's root.
inline std::string DatabaseDir() {
    return "common/Vantorel/QVRecords";
}

inline UtString Str(const char* text) {
    return UtString(text);
}

// A u32 value of the product data, or -1 when it cannot be read.
inline int64_t ProductValue(QVUser* user, const char* product, const char* subPath,
                            const char* key) {
    UtVariant out;
    if (user == nullptr ||
        !user->GetProductData(Str(product), Str(subPath), UtDictKeyFromName(key), out, -1) ||
        out.GetType() != UT_TYPE_ULONG)
        return -1;
    return out.GetU32();
}

// Every path below the folder (files and directories, sorted), relative to it.
std::vector<std::string> ListTree(const std::string& folder);

// Names of the children the store's iterator lists for a container.
std::vector<std::string> ListContainers(UtData& store, UtDict* container);

// Arms the host file failure switch for the scope: the n-th changing call
// and every later one fail (0: none).
class FailChangesFrom {
  public:
    explicit FailChangesFrom(uint64_t n);
    ~FailChangesFrom();
    FailChangesFrom(const FailChangesFrom&) = delete;
    FailChangesFrom& operator=(const FailChangesFrom&) = delete;
    uint64_t Count() const; // changing calls so far
};
