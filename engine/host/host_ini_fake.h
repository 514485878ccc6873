// The ini service's test side: the log of every request and the failure of
// reads or writes.
#pragma once

#include "engine/host/host_ini.h"

// Every request, oldest first.
struct HostIniRequest {
    char kind;                     // 'r' read, 'w' write, 's' sections
    bool wide;                     // asked in the UTF-16 form
    HostString path, section, key; // UTF-8 copies
};

const HostVector<HostIniRequest>& HostIniLog();
void HostIniClearLog();
// Every read, or every write, fails while set (the file is left as it is).
void HostIniSetFailures(bool failReads, bool failWrites);
