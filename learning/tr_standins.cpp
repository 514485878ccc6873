#include "learning/cm_content_manager.h"
#include "learning/lm_lesson_manager.h"

#include "engine/platform/r0_text.h"

int32_t ContentManager::Initialize(uint32_t, const UtString*, const UtString&, bool) {
    return -5;
}

void ContentManager::Shutdown() {}

void ContentManager::SetTextEncoding(uint32_t) {}

int32_t LoadContentResources() {
    return -3008;
}

int32_t LessonManager::Initialize(uint32_t, const UtString*, const UtString&, uint32_t*,
                                  UtString*) {
    return -1;
}

bool LessonManager::RestoreState() {
    return false;
}

bool LessonManager::SaveState() {
    return false;
}

uint32_t LessonManager::GetDescriptionEncoding() {
    return R0_TEXT_ANSI;
}
