// The generator entries of content retrieval: each writes generated
// questions of one content type into a packet, as the rows of stored
// questions are written.
//
// An entry takes the content data, the group's "tsGenQuestions" container
// and the template row to start from, the number wanted, the unique flag,
// the activity's content format, its answer counts (or null), whether the
// prompts use the base item's help attribute, the row counter, the packet
// and its question container, and the heap the rows are written under. It
// writes its rows at the row counter, advances the counter by one per row
// and returns the number of rows written.
#pragma once

#include "engine/platform/r0_memory.h"
#include "engine/util/ut_key.h"

#include <cstdint>

struct CMAnswerCounts;
class UtData;
class UtDict;

using CMGeneratorEntry = uint32_t (*)(UtData* content, UtDict* questions, uint32_t questionRow,
                                      uint32_t wanted, bool unique, UtKeyId contentFormat,
                                      const CMAnswerCounts* answerCounts, bool usesBaseHelp,
                                      uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                                      R0HeapIndex contentHeap);

uint32_t EquivalenceGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                             uint32_t wanted, bool unique, UtKeyId contentFormat,
                             const CMAnswerCounts* answerCounts, bool usesBaseHelp,
                             uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                             R0HeapIndex contentHeap);
uint32_t NumberSequenceGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                                uint32_t wanted, bool unique, UtKeyId contentFormat,
                                const CMAnswerCounts* answerCounts, bool usesBaseHelp,
                                uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                                R0HeapIndex contentHeap);
uint32_t LetterSequenceGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                                uint32_t wanted, bool unique, UtKeyId contentFormat,
                                const CMAnswerCounts* answerCounts, bool usesBaseHelp,
                                uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                                R0HeapIndex contentHeap);
uint32_t MCContentFromListGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                                   uint32_t wanted, bool unique, UtKeyId contentFormat,
                                   const CMAnswerCounts* answerCounts, bool usesBaseHelp,
                                   uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                                   R0HeapIndex contentHeap);
uint32_t SeqContentFromListGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                                    uint32_t wanted, bool unique, UtKeyId contentFormat,
                                    const CMAnswerCounts* answerCounts, bool usesBaseHelp,
                                    uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                                    R0HeapIndex contentHeap);
uint32_t FactFamiliesGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                              uint32_t wanted, bool unique, UtKeyId contentFormat,
                              const CMAnswerCounts* answerCounts, bool usesBaseHelp,
                              uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                              R0HeapIndex contentHeap);
uint32_t PlaceValueGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                            uint32_t wanted, bool unique, UtKeyId contentFormat,
                            const CMAnswerCounts* answerCounts, bool usesBaseHelp,
                            uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                            R0HeapIndex contentHeap);
uint32_t ExpandedFormGenerate(UtData* content, UtDict* questions, uint32_t questionRow,
                              uint32_t wanted, bool unique, UtKeyId contentFormat,
                              const CMAnswerCounts* answerCounts, bool usesBaseHelp,
                              uint32_t* rowCounter, UtData* packet, UtDict* packetContainer,
                              R0HeapIndex contentHeap);
uint32_t RoundingGenerate(UtData* content, UtDict* questions, uint32_t questionRow, uint32_t wanted,
                          bool unique, UtKeyId contentFormat, const CMAnswerCounts* answerCounts,
                          bool usesBaseHelp, uint32_t* rowCounter, UtData* packet,
                          UtDict* packetContainer, R0HeapIndex contentHeap);
uint32_t OddEvenGenerate(UtData* content, UtDict* questions, uint32_t questionRow, uint32_t wanted,
                         bool unique, UtKeyId contentFormat, const CMAnswerCounts* answerCounts,
                         bool usesBaseHelp, uint32_t* rowCounter, UtData* packet,
                         UtDict* packetContainer, R0HeapIndex contentHeap);
