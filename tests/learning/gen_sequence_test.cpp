// The sequence generators: numbers, letters and list items, the blanks and
// the rows they write.
#include "learning/gen_sequence.h"

#include "learning/cm_content_manager.h"
#include "learning/gen_entries.h"
#include "tests/learning/cm_content_test_util.h"

#include "engine/util/ut_random.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Runs the sequence generators on a small content table and reads back the rows they write. A test
// lists its parameters, Template stores them in template row 1 and Generate calls the entry for
// that row; Texts and Column then read the items and blanks nested in an output row. The fixture
// saves its word lists before the content is loaded, and clears the remembered last start and
// seeds the random numbers so that tests do not depend on each other. The placing of blanks is
// also tested directly, without a template.
void NumberParam(UtData* table, int32_t row, const char* name, int32_t value) {
    const UtString n(name), type("Number");
    UtDataSetString(table, nullptr, Key("Parameter"), &n, row);
    UtDataSetString(table, nullptr, Key("ValueType"), &type, row);
    UtDataSetS32(table, nullptr, Key("ValueNumber"), &value, row);
}

// Writes the text counterpart of a number parameter: the type is "String" and the value goes to
// ValueString, leaving ValueNumber unset.
void TextParam(UtData* table, int32_t row, const char* name, const char* value) {
    const UtString n(name), type("String"), text(value);
    UtDataSetString(table, nullptr, Key("Parameter"), &n, row);
    UtDataSetString(table, nullptr, Key("ValueType"), &type, row);
    UtDataSetString(table, nullptr, Key("ValueString"), &text, row);
}

// A parameter is stored as text when text is not null, and as a number otherwise. An empty string
// is still text, while {"BlanksAt", 0} becomes a number row and so supplies no key.
struct Param {
    const char* name;
    int32_t number;
    const char* text = nullptr;
};

// A group of two templates; the parameters and header fields are those of
// template row 1 (row 0 holds others that must not be read).
struct Template {
    Template(CMGeneratorEntry e, const std::vector<Param>& params) : entry(e) {
        // Row 0 gets 9, 9 and "Wrong", values that row 1 never has, so reading the wrong row shows
        // up in the output.
        const uint32_t subLevel[2] = {9, 4}, level[2] = {9, 2};
        const UtString skill[2] = {UtString("Wrong"), UtString("Seq:Count")};
        UtData wrong;
        // Row 0 has nothing but BlanksAt, without any lengths or ranges, so its table differs
        // clearly from the one under test.
        TextParam(&wrong, 0, "BlanksAt", "End");
        for (int32_t r = 0; r < 2; ++r) {
            UtDataSetU32(&content, nullptr, Key("SubLevelID"), &subLevel[r], r);
            UtDataSetU32(&content, nullptr, Key("Level"), &level[r], r);
            UtDataSetString(&content, nullptr, Key("SkillAddress"), &skill[r], r);
        }
        UtData table;
        int32_t row = 0;
        for (const Param& p : params) {
            if (p.text != nullptr)
                TextParam(&table, row++, p.name, p.text);
            else
                NumberParam(&table, row++, p.name, p.number);
        }
        UtDataSetData(&content, nullptr, Key("tsGenParams"), &wrong, 0);
        UtDataSetData(&content, nullptr, Key("tsGenParams"), &table, 1);
    }
    // Asks for template row 1 and passes null for the answer counts. Rows are added to this
    // object's packet and counted in rowCounter.
    uint32_t Generate(uint32_t wanted, const char* format = "SeqContent") {
        return entry(&content, nullptr, 1, wanted, false, Key(format), nullptr, false, &rowCounter,
                     &packet, questions, R0MemGetCurrentHeap());
    }
    UtData* Items(uint32_t row) {
        return UtDataGetDataPtr(&packet, questions, Key("tsSeqItems"), int32_t(row));
    }
    // Gives an empty list when the row has no items table, so a test sees a size mismatch and not
    // a null access.
    std::vector<std::string> Texts(uint32_t row) {
        std::vector<std::string> out;
        UtData* items = Items(row);
        for (uint32_t i = 0; items != nullptr && i < items->GetRowCount(nullptr); ++i)
            out.push_back(StringText(*UtDataGetStringPtr(items, nullptr, Key("Text"), int32_t(i))));
        return out;
    }
    // Collects one column of a table nested in an output row, in row order. The cells are read as
    // U32 without a null check, so the key has to name a column of that type that is filled in
    // each row.
    std::vector<uint32_t> Column(uint32_t row, const char* table, const char* key) {
        std::vector<uint32_t> out;
        UtData* data = UtDataGetDataPtr(&packet, questions, Key(table), int32_t(row));
        for (uint32_t i = 0; data != nullptr && i < data->GetRowCount(nullptr); ++i)
            out.push_back(*UtDataGetU32Ptr(data, nullptr, Key(key), int32_t(i)));
        return out;
    }

    CMGeneratorEntry entry;
    UtData content, packet;
    // Opened from packet during construction, so packet must stay declared before it.
    UtDict* questions = packet.OpenContainer(nullptr, UtString("tsSeqContent"), false);
    uint32_t rowCounter = 0;
};

// The order of this list is relied on: other tests replace a parameter by its index, with 7 for
// Step, 8 for StartMultiple and 9 for GhostBlanks. Equal begin and end values fix the length, and
// fix the blanks at one.
std::vector<Param> Numbers(int32_t begin, int32_t end, int32_t step, int32_t length) {
    return {{"BlanksAt", 0, "End"},        {"NumBlanksRangeBegin", 1},
            {"NumBlanksRangeEnd", 1},      {"SeqLengthRangeBegin", length},
            {"SeqLengthRangeEnd", length}, {"NumberRangeBegin", begin},
            {"NumberRangeEnd", end},       {"Step", step},
            {"StartMultiple", 1},          {"GhostBlanks", 2}};
}

class GenSequenceTest : public ContentTest {
  protected:
    void SetUp() override {
        ContentTest::SetUp();
        MakeContent();
        // List 250: the items 1001 .. 1010; list 201 is empty.
        FlatContainer items;
        for (uint32_t i = 0; i < 10; ++i)
            items.Cell(i, "ContentItemID", FlatValue::U32(1001 + i));
        FlatContainer hundreds;
        hundreds.Child("tsCIList")
            .Cell(0, "CIListID", FlatValue::U32(201))
            .Cell(1, "CIListID", FlatValue::U32(250))
            .Cell(1, "tsListItems", items);
        // The file has to be on disk before Initialize loads the content, or the list tests would
        // find no list 250.
        ASSERT_TRUE(hundreds.Save(Content("Content/Lists/200_Words.utd")));
        ASSERT_EQ(Initialize(), 0);
        // The generators avoid repeating the start they used last. Clearing it keeps the final
        // start of an earlier test from shaping the first row of this one.
        SeqResetLastStart();
        UtSrand(5);
    }
    void TearDown() override {
        SeqResetLastStart();
        ContentTest::TearDown();
    }
};

} // namespace

TEST_F(GenSequenceTest, NumberSequencesFitTheirRangeAndNeverStartAlikeTwice) {
    Template t(&NumberSequenceGenerate, Numbers(1, 20, 2, 5));
    ASSERT_EQ(t.Generate(30), 30u);
    ASSERT_EQ(t.rowCounter, 30u);
    std::set<int> starts;
    // No start can be below 1, so -1 never matches and the first row passes the check for a
    // repeat.
    int last = -1;
    for (uint32_t r = 0; r < 30; ++r) {
        const std::vector<std::string> texts = t.Texts(r);
        ASSERT_EQ(texts.size(), 5u);
        const int start = std::stoi(texts[0]);
        EXPECT_GE(start, 1);
        // The latest start is the range end less length times step: 20 - 5 * 2 = 10. That sequence
        // runs 10, 12, 14, 16, 18.
        EXPECT_LE(start, 10);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(std::stoi(texts[i]), start + 2 * int(i));
        // Neighbouring rows must differ, but a start may come back later: 30 rows share at most
        // ten starts.
        EXPECT_NE(start, last);
        last = start;
        starts.insert(start);
        EXPECT_EQ(t.Column(r, "tsSeqItems", "SequenceNum"), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
        // Numbers are not items of a content list. Their ids are the position with the top bit
        // set, unlike the plain ids, such as 1003, of list items.
        EXPECT_EQ(t.Column(r, "tsSeqItems", "ContentItemID"),
                  (std::vector<uint32_t>{0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u,
                                         0x80000005u}));
        // One blank at the "End" of five items is position 5, counted from 1.
        EXPECT_EQ(t.Column(r, "tsSeqBlankPos", "SequenceNum"), std::vector<uint32_t>{5});
        EXPECT_EQ(*UtDataGetU32Ptr(&t.packet, t.questions, Key("Repeating"), int32_t(r)), 0u);
        EXPECT_EQ(*UtDataGetU32Ptr(&t.packet, t.questions, Key("NumExamples"), int32_t(r)), 0u);
        EXPECT_EQ(*UtDataGetS32Ptr(&t.packet, t.questions, Key("GhostBlanks"), int32_t(r)), 2);
        // These header values come from template row 1; row 0 would give 9, 9 and "Wrong".
        EXPECT_EQ(*UtDataGetU32Ptr(&t.packet, t.questions, Key("SubLevelID"), int32_t(r)), 4u);
        EXPECT_EQ(*UtDataGetU32Ptr(&t.packet, t.questions, Key("Level"), int32_t(r)), 2u);
        EXPECT_EQ(StringText(
                      *UtDataGetStringPtr(&t.packet, t.questions, Key("SkillAddress"), int32_t(r))),
                  "Seq:Count");
    }
    EXPECT_GE(starts.size(), 5u);
    EXPECT_EQ(ContentManager::GetGenerator(Key("Number Sequencing")), &NumberSequenceGenerate);
}

TEST_F(GenSequenceTest, AStartRangeTooSmallForTheLengthWritesNoRowAndOneStartRepeats) {
    // 1 .. 8 cannot hold five numbers two apart.
    Template none(&NumberSequenceGenerate, Numbers(1, 8, 2, 5));
    // The first start would need 1 + 5 * 2 = 11 as the range end. The packet is checked as well as
    // the count, so a row begun and then abandoned would be noticed.
    EXPECT_EQ(none.Generate(3), 0u);
    EXPECT_EQ(none.rowCounter, 0u);
    EXPECT_EQ(none.packet.GetRowCount(none.questions), 0u);
    // 1 .. 11 holds exactly one: it is asked every time.
    Template one(&NumberSequenceGenerate, Numbers(1, 11, 2, 5));
    // With a single possible start the rule against repeats has to give way, or the second row
    // could never be made.
    ASSERT_EQ(one.Generate(4), 4u);
    for (uint32_t r = 0; r < 4; ++r)
        EXPECT_EQ(one.Texts(r), (std::vector<std::string>{"1", "3", "5", "7", "9"}));
    // Start multiples lower the start; the begin is raised to one.
    std::vector<Param> tens = Numbers(3, 100, 1, 3);
    // Index 8 is StartMultiple in the list built by Numbers.
    tens[8].number = 10;
    Template multiples(&NumberSequenceGenerate, tens);
    ASSERT_EQ(multiples.Generate(10), 10u);
    for (uint32_t r = 0; r < 10; ++r) {
        const int start = std::stoi(multiples.Texts(r)[0]);
        EXPECT_EQ(start % 10, 0) << start;
        // The range begins at 3, and the first multiple of ten inside it is 10; lowering a start
        // must not lead below that, to 0.
        EXPECT_GE(start, 10);
    }
}

TEST_F(GenSequenceTest, BlanksArePlacedByTheirKey) {
    // n is the sequence length and k the blanks wanted; positions count from 1. "End" lists them
    // backwards from the last. In these cases "Middle" begins at n / 2, so 7 gives 3 and 4 gives
    // 2, while a length of 1 gives 0 and is raised to 1.
    const struct {
        const char* at;
        int32_t n, k;
        std::vector<int32_t> positions;
    } cases[] = {
        {"End", 6, 2, {6, 5}},       {"Middle", 7, 3, {3, 4, 5}},
        {"Middle", 4, 3, {2, 3, 4}}, // not past the end
        {"Middle", 1, 1, {1}},       {"Random", 4, 4, {1, 2, 3, 4}},
        {"Start", 5, 2, {1, 2}},     {"End", 3, 5, {3, 2, 1}}, // at most n
        {"End", 3, 0, {}},
    };
    for (const auto& c : cases) {
        // The buffer has room for n positions and no more, so a k of 5 with a length of 3 relies
        // on the count being cut to 3. The return value says how many were written.
        std::vector<int32_t> out(size_t(c.n));
        out.resize(size_t(PlaceSeqBlanks(Key(c.at), c.n, c.k, out.data())));
        EXPECT_EQ(out, c.positions) << c.at << " " << c.n << " " << c.k;
    }
    std::set<int32_t> firsts;
    for (int i = 0; i < 50; ++i) {
        int32_t out[6];
        ASSERT_EQ(PlaceSeqBlanks(Key("Random"), 6, 2, out), 2);
        // "Random" picks where the run begins; the blanks themselves stay next to each other.
        EXPECT_EQ(out[1], out[0] + 1);
        EXPECT_GE(out[0], 1);
        EXPECT_LE(out[1], 6);
        firsts.insert(out[0]);
        int32_t disjoint[6];
        ASSERT_EQ(PlaceSeqBlanks(Key("Disjoint"), 6, 6, disjoint), 6);
        // Six blanks in six places must cover them all. The set leaves their order free, and a
        // position given twice would make it too small.
        EXPECT_EQ(std::set<int32_t>(disjoint, disjoint + 6), (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
    }
    // A run of two would fit at five positions, 1 to 5, but the draws give four different ones.
    // The exact count pins how far the draw reaches.
    EXPECT_EQ(firsts.size(), 4u);
}

TEST_F(GenSequenceTest, LetterSequencesRunThroughTheAlphabet) {
    // The blanks range from 1 to 3 with the end left out, so rows have one or two. The length is
    // fixed because its begin and end are equal.
    Template t(&LetterSequenceGenerate, {{"BlanksAt", 0, "Middle"},
                                         {"NumBlanksRangeBegin", 1},
                                         {"NumBlanksRangeEnd", 3},
                                         {"SeqLengthRangeBegin", 5},
                                         {"SeqLengthRangeEnd", 5},
                                         {"LetterRangeBegin", 0, "A"},
                                         {"LetterRangeEnd", 0, "Z"}});
    ASSERT_EQ(t.Generate(60), 60u);
    std::set<std::string> starts;
    for (uint32_t r = 0; r < 60; ++r) {
        const std::vector<std::string> texts = t.Texts(r);
        ASSERT_EQ(texts.size(), 5u);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(texts[i], std::string(1, char(texts[0][0] + i)));
        starts.insert(texts[0]);
        // One or two blanks from the middle.
        const std::vector<uint32_t> blanks = t.Column(r, "tsSeqBlankPos", "SequenceNum");
        ASSERT_GE(blanks.size(), 1u);
        ASSERT_LE(blanks.size(), 2u);
        // The middle of five letters begins at 5 / 2 = 2, whether one or two blanks are placed.
        EXPECT_EQ(blanks[0], 2u);
    }
    // The set is sorted, so its ends are the lowest and highest start seen. Both have to turn up
    // within the 60 rows.
    EXPECT_EQ(*starts.begin(), "A");
    EXPECT_EQ(*starts.rbegin(), "T");
    EXPECT_EQ(ContentManager::GetGenerator(Key("Letter Sequencing")), &LetterSequenceGenerate);
}

TEST_F(GenSequenceTest, ListSequencesAreRunsOfConsecutiveItems) {
    Template t(&SeqContentFromListGenerate, {{"BlanksAt", 0, "End"},
                                             {"NumBlanksRangeBegin", 1},
                                             {"NumBlanksRangeEnd", 1},
                                             {"SeqLengthRangeBegin", 3},
                                             {"SeqLengthRangeEnd", 3},
                                             {"ItemRangeBegin", 2},
                                             {"ItemRangeEnd", 8},
                                             {"List", 250}});
    ASSERT_EQ(t.Generate(20), 20u);
    std::set<uint32_t> starts;
    for (uint32_t r = 0; r < 20; ++r) {
        // A list sequence carries the ids of the list's own items, so a run is checked by its ids
        // and not by its texts.
        const std::vector<uint32_t> ids = t.Column(r, "tsSeqItems", "ContentItemID");
        ASSERT_EQ(ids.size(), 3u);
        // Items 2 .. 7 of the list (counted from 0): 1003 .. 1008.
        EXPECT_GE(ids[0], 1003u);
        EXPECT_LE(ids[2], 1008u);
        EXPECT_EQ(ids[1], ids[0] + 1);
        EXPECT_EQ(ids[2], ids[0] + 2);
        starts.insert(ids[0]);
        EXPECT_EQ(t.Column(r, "tsSeqItems", "SequenceNum"), (std::vector<uint32_t>{1, 2, 3}));
    }
    // The latest start is index 8 - 3 = 5, which is item 1006 and runs to 1008. Comparing the
    // whole set also demands that all four starts are drawn.
    EXPECT_EQ(starts, (std::set<uint32_t>{1003, 1004, 1005, 1006}));
    EXPECT_EQ(ContentManager::GetGenerator(Key("SeqContent From List")),
              &SeqContentFromListGenerate);
}

TEST_F(GenSequenceTest, ParametersThatMakeNoSequenceWriteNoRows) {
    // This base allows exactly one sequence: three items from the range 0 .. 3 can start at index
    // 0 and nowhere else. Moving ItemRangeBegin to 1 is therefore enough to leave none.
    const std::vector<Param> list = {{"BlanksAt", 0, "End"},   {"NumBlanksRangeBegin", 1},
                                     {"NumBlanksRangeEnd", 1}, {"SeqLengthRangeBegin", 3},
                                     {"SeqLengthRangeEnd", 3}, {"ItemRangeBegin", 0},
                                     {"ItemRangeEnd", 3},      {"List", 250}};
    // Replaces the parameter at index at, leaving the others as they are, so a refusal can be
    // traced to one value.
    struct Change {
        size_t at;
        Param param;
    };
    // Where the base itself makes no sequence, as with the range 30 .. 20, the change merely
    // replaces a parameter that does not matter. The case from -5 to 2147483647 spans 2147483652,
    // more than a signed 32-bit number holds, and five such steps are far larger still; it has to
    // be refused and not wrap round.
    const struct {
        CMGeneratorEntry entry;
        std::vector<Param> base;
        Change change;
    } cases[] = {
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {0, {"BlanksAt", 0}}}, // no key
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {3, {"SeqLengthRangeBegin", 0}}},
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {4, {"SeqLengthRangeEnd", 101}}},
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {4, {"SeqLengthRangeEnd", 4}}},
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {2, {"NumBlanksRangeEnd", 0}}},
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {2, {"NumBlanksRangeEnd", 101}}},
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {1, {"NumBlanksRangeBegin", -1}}},
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {7, {"Step", 0}}},
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {7, {"Step", -2}}},
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {8, {"StartMultiple", 0}}},
        {&NumberSequenceGenerate, Numbers(1, 20, 2, 5), {6, {"NumberRangeEnd", 0}}},
        {&NumberSequenceGenerate, Numbers(30, 20, 2, 5), {9, {"GhostBlanks", 0}}},
        {&NumberSequenceGenerate, Numbers(-5, 2147483647, 2147483647, 5), {9, {"GhostBlanks", 0}}},
        {&SeqContentFromListGenerate, list, {7, {"List", 201}}}, // empty
        {&SeqContentFromListGenerate, list, {7, {"List", 999}}}, // missing
        {&SeqContentFromListGenerate, list, {6, {"ItemRangeEnd", 11}}},
        {&SeqContentFromListGenerate, list, {5, {"ItemRangeBegin", -2}}},
        {&SeqContentFromListGenerate, list, {5, {"ItemRangeBegin", 4}}},
        // Three items from 1 .. 3: c = 0, no start exists.
        {&SeqContentFromListGenerate, list, {5, {"ItemRangeBegin", 1}}},
        {&LetterSequenceGenerate,
         {{"BlanksAt", 0, "End"},
          {"NumBlanksRangeBegin", 1},
          {"NumBlanksRangeEnd", 1},
          {"SeqLengthRangeBegin", 3},
          {"SeqLengthRangeEnd", 3},
          {"LetterRangeBegin", 0, "A"},
          {"LetterRangeEnd", 0, "C"}},
         {6, {"LetterRangeEnd", 0, ""}}},
        {&LetterSequenceGenerate,
         {{"BlanksAt", 0, "End"},
          {"NumBlanksRangeBegin", 1},
          {"NumBlanksRangeEnd", 1},
          {"SeqLengthRangeBegin", 3},
          {"SeqLengthRangeEnd", 3},
          {"LetterRangeBegin", 0, "D"},
          {"LetterRangeEnd", 0, "A"}},
         {0, {"BlanksAt", 0, "End"}}},
        {&LetterSequenceGenerate, // "A" .. "C" holds no start for three
         {{"BlanksAt", 0, "End"},
          {"NumBlanksRangeBegin", 1},
          {"NumBlanksRangeEnd", 1},
          {"SeqLengthRangeBegin", 3},
          {"SeqLengthRangeEnd", 3},
          {"LetterRangeBegin", 0, "A"},
          {"LetterRangeEnd", 0, "C"}},
         {0, {"BlanksAt", 0, "End"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Works on a copy because the table is const.
        std::vector<Param> params = c.base;
        params[c.change.at] = c.change.param;
        Template t(c.entry, params);
        EXPECT_EQ(t.Generate(3), 0u) << "case " << n;
        EXPECT_EQ(t.rowCounter, 0u);
        // Refused parameters must leave nothing behind: no count, no counter change and no row in
        // the packet.
        EXPECT_EQ(t.packet.GetRowCount(t.questions), 0u);
        ++n;
    }
    // The list's base parameters do make sequences, and only as "SeqContent".
    Template good(&SeqContentFromListGenerate, list);
    // The base has one start, so the second row repeats the first. This also shows that the list
    // cases above fail through their changed parameter and not through the base.
    EXPECT_EQ(good.Generate(2), 2u);
    Template format(&SeqContentFromListGenerate, list);
    EXPECT_EQ(format.Generate(2, "MCContent"), 0u);
}
