/*
 * Helpers for the record tests that turn a folder or a store container into a list of names easy
 * to compare, and that make file changes fail for the length of a scope.
 */
#include "tests/learning/records_test_util.h"

#include "engine/host/host_file_fake.h"

#include <algorithm>
#include <filesystem>

// Sorted because directory order is unspecified. Folders end in "/", so a file replaced by a
// folder of the same name shows up. A missing folder gives an empty list.
std::vector<std::string> ListTree(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code error;
    if (!std::filesystem::exists(folder, error))
        return out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::string relative = std::filesystem::relative(it->path(), folder, error).string();
        if (it->is_directory(error))
            relative += "/";
        out.push_back(relative);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> ListContainers(UtData& store, UtDict* container) {
    std::vector<std::string> out;
    UtData::UtContainerIterator* it = store.CreateContainerIterator(container);
    for (it->First(); !it->IsDone(); it->Next()) {
        UtString name;
        it->GetName(&name);
        out.push_back(StringText(name));
    }
    // The iterator comes from the store and must go back to it.
    store.DestroyContainerIterator(it);
    return out;
}

FailChangesFrom::FailChangesFrom(uint64_t n) {
    HostFileFailChangesFrom(n);
}

// The setting lives in the host file fake, not in this object, so ending an inner scope resets it
// for an outer one too.
FailChangesFrom::~FailChangesFrom() {
    HostFileFailChangesFrom(0);
}

uint64_t FailChangesFrom::Count() const {
    return HostFileChangeCount();
}
