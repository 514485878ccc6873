// Shared pieces of the content manager's files: the process-wide state and
// the record helpers.
#pragma once

#include "learning/cm_content_manager.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_dict.h"

#include <cstdint>
#include <map>

struct CMState {
    ContentManager* current = nullptr;
    UtDict* lists = nullptr;            // "Content"/"Lists" of the content data
    UtData* promptIndex = nullptr;      // null: prompts unavailable
    std::map<uint32_t, UtData*> chunks; // the content-item index, chunk 0 first
    UtDict* symbols = nullptr;
};
CMState& CMStateGet();

// Loads the record of the form type and id (its element converted by the
// resource manager) into out, whose root it replaces; false when the record
// is missing or malformed (out unchanged).
bool CMLoadRecord(uint32_t formType, uint32_t id, UtData* out);
// Loads the content-item index chain; frees the old one first.
void CMLoadContentIndex();
void CMFreeContentIndex();
void CMFreePromptIndex();

// Row values of a static container (null: the root); false when the key's
// value is missing or of another type.
bool CMReadU32(UtData* data, UtDict* container, UtKeyId key, int32_t row, uint32_t* out);
bool CMReadS32(UtData* data, UtDict* container, UtKeyId key, int32_t row, int32_t* out);
// A string value's key id; false when it is missing or not a string.
bool CMReadKey(UtData* data, UtDict* container, UtKeyId key, int32_t row, UtKeyId* out);
