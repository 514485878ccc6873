// Object files: the ready-made hardware buffers of a segment.
#include "engine/render/pr_objfile_local.h"

// Buffer blocks wait for the buffer records; until then they are skipped
// and the object is converted after loading.
void PR_ReadSegmentBufferChunk(uint16_t id) { (void)id; }
