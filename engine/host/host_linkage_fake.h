// The interconnect library's test side: installing the stand-in and playing
// the launcher's side (what the application registered, delivering messages
// to it, what it posted).
#pragma once

#include "engine/host/host_linkage.h"

// Registers the stand-in as folder + "/R0Linkage.dll" (with or without the
// unregister entry point) and clears its state. Returns the library's path.
std::string HostLinkageInstall(const std::string& folder, bool withUnregister = true);

struct HostLinkagePost {
    int32_t toLauncher;
    int32_t message;
    HostString text;
};

// The launcher's side.
bool HostLinkageIsRegistered();
int32_t HostLinkageRegisteredId();
uint64_t HostLinkageRegisteredWindow();
const HostString& HostLinkageRegisteredData();
// Calls the registered callback; -1 when nothing is registered.
int32_t HostLinkageDeliver(int32_t type, int32_t message, const std::string& content);
const HostVector<HostLinkagePost>& HostLinkagePosts();
// Makes the next registration answer this result once (e.g. 2: refused).
void HostLinkageFailNextRegister(int32_t result);
void HostLinkageReset();
