// The memory log: a list of tracked blocks reported as leaks. Nothing in the
// layer adds entries; a build that tracks allocations fills the list.
#include "engine/render/pr_core.h"

#include "engine/host/host_process.h"

#include <cstdint>
#include <cstdlib>

void PR_MemoryLogInitialize() {
    PR_MemoryLogBlock& log = PR_State.memoryLog;
    if (log.initialized)
        PR_MemoryLogReport();
    log.initialized = 1;
    log.head = static_cast<PR_MemoryLogEntry*>(std::calloc(1, sizeof(PR_MemoryLogEntry)));
    if (log.head == nullptr)
        HostExitProcess(1);
    log.count = 0;
    log.bytes = 0;
    if (PR_Settings.memoryLog)
        PR_Log(PR_LOG_INFO, "Memory Log file initialized.....");
}

void PR_MemoryLogReport() {
    PR_MemoryLogBlock& log = PR_State.memoryLog;
    if (!log.initialized)
        return;
    if (log.count != 0 || log.bytes != 0) {
        if (PR_Settings.memoryLog)
            PR_Log(PR_LOG_ERROR, "%d memory leak(s) detected using %d bytes", log.count, log.bytes);
    }
    // Tracked entries follow the head; the head itself tracks nothing.
    PR_MemoryLogEntry* entry = log.head != nullptr ? log.head->next : nullptr;
    while (entry != nullptr) {
        PR_MemoryLogEntry* next = entry->next;
        if (PR_Settings.memoryLog)
            PR_Log(PR_LOG_ERROR, "Memory leak At:0x%08X Size:%d Owner:%s",
                   uint32_t(reinterpret_cast<uintptr_t>(entry->address)), int32_t(entry->size),
                   entry->owner);
        if (entry->address != nullptr)
            std::free(static_cast<char*>(entry->address) - 4);
        std::free(entry);
        entry = next;
    }
    std::free(log.head);
    log.head = nullptr;
    log.count = 0;
    log.bytes = 0;
    log.initialized = 0;
}
