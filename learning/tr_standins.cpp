#include "learning/cm_content_manager.h"

int32_t ContentManager::Initialize(uint32_t, const UtString*, const UtString&, bool) {
    return -5;
}

void ContentManager::Shutdown() {}

void ContentManager::SetTextEncoding(uint32_t) {}

UtData* ContentManager::GetContentData() const {
    return nullptr;
}

UtDict* ContentManager::FindContainer(UtDict*, const UtString&, bool, const UtString*) {
    return nullptr;
}

UtDict* ContentManager::GetSkillContainer(UtDict*) {
    return nullptr;
}

bool ResolveContentItem(uint32_t, UtData*, UtDict*, uint32_t, bool) {
    return false;
}

bool ResolveBasicParams(UtData*) {
    return false;
}

int32_t LoadContentResources() {
    return -3008;
}
