// Content packets as XML: the questions of a packet written for Flash
// activities, one element per question row, in row order, without an
// enclosing element, an XML declaration, attributes or white space between
// elements.
//
// Whole numbers are written "%d" (an unsigned 4294967295 is -1), decimals
// "%f". Text is 8-bit, with "&", "<" and ">" written as entities, so that
// no content text can break the message that carries the packet. Optional
// fields are written only when the row has them. A nested table counts as
// present when its cell holds at least one row: an empty cell is what a
// table column gives a row that never had the table.
#pragma once

#include <cstdint>

class UtData;
class UtDict;
class UtString;

// Clear the out string and, when the packet has the format's container
// ("tsMCContent", "tsSeqContent", "tsBasicContent") with rows, write its
// questions into it.
void WriteMCContentXml(UtData* packet, UtString* out);
void WriteSeqContentXml(UtData* packet, UtString* out);
void WriteBasicContentXml(UtData* packet, UtString* out);

// Appends the fragment of the resolved content item in that row of the
// table (its root container): "ContentItemID" (id when given, else the
// row's), "Text", the "tsVO" and "tsImage" rows and the linked items of
// "tsCIAttribute", whose own attributes are written the same way to any
// depth. depth counts the links followed so far.
void WriteContentItemXml(UtData* table, UtString* out, uint32_t row, uint32_t depth,
                         const int32_t* id);
// Appends the prompts of the question in that row of the packet's container
// (null: the root): nothing without "tsContentPrompts"; else the first
// visual and audio prompt and every feedback prompt, each positive-feedback
// item wrapped twice.
void WritePromptsXml(UtData* packet, UtDict* container, UtString* out, uint32_t row);
