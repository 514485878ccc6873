// Content packets as XML: the questions of a packet written for Flash
// activities, one element per question row, in row order, without an
// enclosing element.
#pragma once

class UtData;
class UtString;

// Clear the out string and, when the packet has the format's container
// ("tsMCContent", "tsSeqContent", "tsBasicContent") with rows, write its
// questions into it.
void WriteMCContentXml(UtData* packet, UtString* out);
void WriteSeqContentXml(UtData* packet, UtString* out);
void WriteBasicContentXml(UtData* packet, UtString* out);
