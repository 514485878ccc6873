// Shared by the buffer units.
#pragma once

#include "engine/render/pr_buffer.h"

// Frees a node list; the vertex buffers and source indices only when the
// nodes own them.
void PR_FreeBufferNodes(PR_BufferNode* node, bool ownsVertices);
