// Multiple-choice questions whose answers are content items taken from
// lists by their attributes: the correct answers from one list, the
// distracters shared over the other lists of the template.
#pragma once

#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"

#include <cstdint>

class UtData;

// Up to n items of the list, in a shuffled order, under the keys 0, 1 ...
// of out (ULONG ids): the excluded id is skipped; with "NeedsImage" set or
// a non-empty attribute array (the column of row 0 of the list parameters
// named by the key), an item must have a picture as asked and every one of
// those attributes. Returns the number picked (0 for a missing list).
uint32_t PickListItems(UtDict* out, uint32_t listId, uint32_t n, UtData* listParams,
                       UtKeyId attributeKey, int32_t excluded);
