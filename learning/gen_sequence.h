// The sequence generators: runs of numbers, letters or consecutive items of a
// content list, with blanks for the child to fill, written as "SeqContent"
// rows. SequenceGenerator reads the template's parameters into a
// SeqGenerator and writes one row per question.
//
// The start of the last sequence made is kept for the process, so that two
// sequences in a row do not start alike. Main thread only.
#pragma once

#include "learning/gen_mc.h"

#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class CMParam;
class UtData;

// The bounds of this project: a sequence has 1 to 100 items and 0 to 100
// blanks; a redraw against the last start stops after this many draws.
constexpr int32_t SEQ_MAX_LENGTH = 100;
constexpr int32_t SEQ_MAX_BLANKS = 100;
constexpr int32_t SEQ_START_DRAWS = 10;

class SeqGenerator {
  public:
    SeqGenerator() = default;
    SeqGenerator(const SeqGenerator&) = delete;
    SeqGenerator& operator=(const SeqGenerator&) = delete;
    virtual ~SeqGenerator();

    // Clears every field.
    virtual void Reset();
    // Reads one of the class's own parameters; false for a name it does
    // not know.
    virtual bool ReadParam(UtKeyId name, const CMParam& param) = 0;
    // The common checks: a blank placement, length and blank ranges that do
    // not run backwards and lie within this project's bounds.
    virtual bool Validate();
    // Writes the n items of one sequence as rows of the table ("Text",
    // "SequenceNum" 1 .. n, "ContentItemID"). Returns n, or 0 when no
    // sequence of that length fits (nothing is written then).
    virtual int32_t WriteItems(UtData* items, int32_t length) = 0;

    // Reads a common parameter ("BlanksAt", "GhostBlanks", the length and
    // blank ranges); false for another name.
    bool ReadCommonParam(UtKeyId name, const CMParam& param);

    UtKeyId GetBlanksAt() const { return m_blanksAt; }
    int32_t GetGhostBlanks() const { return m_ghostBlanks; }
    GenRange GetLengthRange() const { return m_length; }
    GenRange GetBlanksRange() const { return m_blanks; }

  protected:
    // Draws a start begin + UtRand() % count again while it equals the last
    // start (at most SEQ_START_DRAWS draws; the last is kept), then keeps it
    // as the last start.
    static int64_t DrawStart(int64_t begin, int64_t count, int64_t multiple = 1);

    UtKeyId m_blanksAt = 0;
    int32_t m_ghostBlanks = 0;
    GenRange m_length;
    GenRange m_blanks;
};

class SeqNumberGenerator : public SeqGenerator {
  public:
    void Reset() override;
    // "NumberRangeBegin", "NumberRangeEnd", "Step", "StartMultiple".
    bool ReadParam(UtKeyId name, const CMParam& param) override;
    // The end not below the begin, a positive step and start multiple, a
    // non-zero end; the begin is raised to a multiple of the start multiple.
    bool Validate() override;
    int32_t WriteItems(UtData* items, int32_t length) override;

  private:
    GenRange m_range;
    int32_t m_step = 0;
    int32_t m_startMultiple = 0;
};

class SeqLetterGenerator : public SeqGenerator {
  public:
    void Reset() override;
    // "LetterRangeBegin", "LetterRangeEnd".
    bool ReadParam(UtKeyId name, const CMParam& param) override;
    // Both texts given, the end not below the begin.
    bool Validate() override;
    int32_t WriteItems(UtData* items, int32_t length) override;

  private:
    UtStrFixed<256> m_begin;
    UtStrFixed<256> m_end;
};

class SeqGeneratorFromList : public SeqGenerator {
  public:
    void Reset() override;
    // "ItemRangeBegin", "ItemRangeEnd", "List".
    bool ReadParam(UtKeyId name, const CMParam& param) override;
    // The list exists and has at least item end items; the item range does
    // not run backwards, begins at 0 or later and holds the length range.
    bool Validate() override;
    int32_t WriteItems(UtData* items, int32_t length) override;

  private:
    GenRange m_items;
    uint32_t m_list = 0;
    UtDict m_listItems; // the list's item ids under 0, 1, 2 ...
    uint32_t m_listCount = 0;
};

// Writes up to wanted sequences of the generator as rows of the packet
// container at the row counter, from the parameters of the template row
// given. Returns the number of rows written.
uint32_t SequenceGenerator(UtData* content, UtDict* questions, uint32_t questionRow,
                           uint32_t wanted, bool unique, UtKeyId contentFormat,
                           SeqGenerator* generator, uint32_t* rowCounter, UtData* packet,
                           UtDict* packetContainer, R0HeapIndex contentHeap);

// The blank positions of one sequence of n items: k of them (k at most n) by
// the placement key. Writes k positions to out, returns k.
int32_t PlaceSeqBlanks(UtKeyId blanksAt, int32_t n, int32_t k, int32_t* out);

// The start of the last sequence made, and a fresh process's (none).
int64_t SeqGetLastStart();
void SeqResetLastStart();
