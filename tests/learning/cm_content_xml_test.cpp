// Content packets as XML: the element order of each question format, the
// optional fields, the content-item fragments and the prompts.
#include "learning/cm_content_xml.h"

#include "engine/platform/r0_text.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_string.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Fixture columns carry the same names as the XML elements they turn into. The spelling, case
// included, must match what the writers look up, or a value is stored under a key that no writer
// reads.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// Writes fields of one row of a container (null: the root).
class RowWriter {
  public:
    // Keeps plain pointers and owns nothing, so the data and its container must outlive the
    // writer. The setters return the writer itself, which lets a row be filled in one chained
    // statement. They check with EXPECT, so a failed set names its key and the chain still goes
    // on.
    RowWriter(UtData* data, UtDict* container, int32_t row)
        : m_data(data), m_container(container), m_row(row) {}
    RowWriter& U32(const char* key, uint32_t value) {
        EXPECT_EQ(UtDataSetU32(m_data, m_container, K(key), &value, m_row), 0) << key;
        return *this;
    }
    RowWriter& S32(const char* key, int32_t value) {
        EXPECT_EQ(UtDataSetS32(m_data, m_container, K(key), &value, m_row), 0) << key;
        return *this;
    }
    RowWriter& F32(const char* key, float value) {
        EXPECT_EQ(UtDataSetF32(m_data, m_container, K(key), &value, m_row), 0) << key;
        return *this;
    }
    // The bytes go in with their length and are marked as ANSI text. The other setters pass a
    // value's address; this one passes a UtString that lives until the call returns.
    RowWriter& Text(const char* key, const std::string& value) {
        UtString text;
        UtStrSetBytes(text.Buffer(), value.data(), uint32_t(value.size()), R0_TEXT_ANSI);
        EXPECT_EQ(UtDataSetString(m_data, m_container, K(key), &text, m_row), 0) << key;
        return *this;
    }
    // Callers pass temporaries such as Items(...), which are gone when the statement ends, long
    // before the packet is written. The tests therefore rely on the set call leaving nothing that
    // points into the caller's table.
    RowWriter& Table(const char* key, const UtData& table) {
        EXPECT_EQ(UtDataSetData(m_data, m_container, K(key), &table, m_row), 0) << key;
        return *this;
    }

  private:
    UtData* m_data;
    UtDict* m_container;
    int32_t m_row;
};

// Row 5 of a table built this way is a row of its root. Rows inside a named container go through
// Packet::Question instead.
RowWriter Row(UtData& table, int32_t row) {
    return RowWriter(&table, nullptr, row);
}

// A table of items {id, text}, one row each.
struct ItemText {
    int32_t id;
    const char* text;
};
// The position in the list is the row number, so the items come out of the writers in the order
// given here. An empty list writes nothing and returns a fresh table.
UtData Items(const std::vector<ItemText>& items) {
    UtData table;
    for (uint32_t r = 0; r < items.size(); ++r)
        Row(table, int32_t(r)).S32("ContentItemID", items[r].id).Text("Text", items[r].text);
    return table;
}

// A prompt table: one row per prompt, each with its "tsPromptItem" items.
UtData Prompts(const std::vector<std::vector<ItemText>>& prompts) {
    // The outer list holds prompts and the inner one the items of a prompt, so the braces matter.
    // {{{30, "look"}}, {{31, "second"}}} gives two rows with one item each, while {{{1, "a"}, {2,
    // "b"}}} gives one row whose nested table has two items.
    UtData table;
    for (uint32_t p = 0; p < prompts.size(); ++p)
        Row(table, int32_t(p)).Table("tsPromptItem", Items(prompts[p]));
    return table;
}

// A packet with the question container of that name.
class Packet {
  public:
    // Opens the container below the root even if no question follows. The case of a packet that
    // has its container but no rows depends on that.
    explicit Packet(const char* container)
        : m_container(m_data.OpenContainer(nullptr, UtString(container), false)) {}
    RowWriter Question(int32_t row) { return RowWriter(&m_data, m_container, row); }
    UtData* Data() { return &m_data; }
    UtDict* Container() { return m_container; }

  private:
    // Must stay declared before m_container: members are initialised in this order, and the
    // container is opened through m_data.
    UtData m_data;
    UtDict* m_container;
};

using Writer = void (*)(UtData*, UtString*);

// The string starts with old text, so each comparison made through this helper also proves that
// the packet writers replace what the string held. The fragment writers do the opposite and are
// called directly in their own test.
std::string Write(Writer writer, UtData* packet) {
    UtString out("left over");
    writer(packet, &out);
    return StringText(out);
}

} // namespace

// One question with all its parts filled is compared as a whole string, so a moved, missing or
// extra element fails the test. The nested tables are built from the inside out, because a table
// has to be complete when it is set into its parent row.
TEST(CMContentXml, AMultipleChoiceQuestionIsWrittenInTheFormatsOrder) {
    // The base item: a voice, a picture, an attribute without a link and one
    // linked item that links on in turn.
    UtData voices;
    Row(voices, 0).Text("ActorName", "Ann").Text("VOFilename", "a.wav");
    UtData images;
    Row(images, 0).Text("ImageAttributeName", "Picture").Text("ImageFilename", "apple.png");
    UtData deeper;
    // Link id and item id are equal here, so this level shows just that links are followed further
    // down. Which of the two ids is written is settled by the row with 9 and 123.
    Row(deeper, 0).U32("LinkedCIID", 11).S32("ContentItemID", 11).Text("Text", "eleven");
    UtData attributes;
    // A link id of 0 means no link. The row is left out of the expected text, although it has a
    // text of its own.
    Row(attributes, 0).U32("LinkedCIID", 0).Text("Text", "unlinked");
    // The two ids differ on purpose. The expected element holds 9, the link id, and 123 appears
    // nowhere, so an attribute's item id is taken from its link.
    Row(attributes, 1)
        .U32("LinkedCIID", 9)
        .S32("ContentItemID", 123)
        .Text("Text", "nine")
        .Table("tsCIAttribute", deeper);
    UtData base;
    // The text holds two characters that XML reserves, and the expected string has them as
    // entities. Written raw they would break the surrounding element.
    Row(base, 0)
        .S32("ContentItemID", 7)
        .Text("Text", "a<b&c")
        .Table("tsVO", voices)
        .Table("tsImage", images)
        .Table("tsCIAttribute", attributes);
    UtData answers;
    // Answers are not wrapped in a common element: each row becomes a tsAnswers element of its
    // own, in row order, with the correct flag ahead of the item.
    Row(answers, 0).U32("CorrectAnswer", 1).S32("ContentItemID", 20).Text("Text", "cat");
    Row(answers, 1).U32("CorrectAnswer", 0).S32("ContentItemID", 21).Text("Text", "dog");
    UtData params;
    Row(params, 0).Text("CPDisplayAreaType", "Grid").S32("CPAnswerAssetType", 2);
    // Only the first visual prompt is written; every positive-feedback item
    // is wrapped twice.
    UtData prompts;
    // The ids tell the three kinds apart. 30 is written and 31 is dropped, 40 and 41 both appear
    // with the doubled element, and 50 appears with a single one.
    Row(prompts, 0)
        .Table("tsVisualPrompt", Prompts({{{30, "look"}}, {{31, "second"}}}))
        .Table("tsPositiveFeedback", Prompts({{{40, "yes"}}, {{41, "great"}}}))
        .Table("tsNegativeFeedback", Prompts({{{50, "no"}}}));

    Packet packet("tsMCContent");
    // The question's own fields come first and its nested tables after them. The level is stored
    // unsigned with all bits set and expected as -1, so the writer prints it as a signed number.
    packet.Question(0)
        .Text("SkillAddress", "1:2:3:4")
        .U32("Level", 0xFFFFFFFFu)
        .U32("SubLevelID", 101)
        .Table("tsBase", base)
        .Table("tsAnswers", answers)
        .Table("tsContentParams", params)
        .Table("tsContentPrompts", prompts);

    // The adjacent literals join into one string without blanks or line breaks, which is also how
    // the writer has to put the elements together.
    EXPECT_EQ(Write(WriteMCContentXml, packet.Data()),
              "<tsMCContent><SkillAddress>1:2:3:4</SkillAddress><Level>-1</Level>"
              "<SubLevelID>101</SubLevelID>"
              "<tsBase><ContentItemID>7</ContentItemID><Text>a&lt;b&amp;c</Text>"
              "<tsVO><ActorName>Ann</ActorName><VOFilename>a.wav</VOFilename></tsVO>"
              "<tsImage><ImageAttributeName>Picture</ImageAttributeName>"
              "<ImageFilename>apple.png</ImageFilename></tsImage>"
              "<tsCIAttribute><Attribute><ContentItemID>9</ContentItemID><Text>nine</Text>"
              "<tsCIAttribute><Attribute><ContentItemID>11</ContentItemID><Text>eleven</Text>"
              "</Attribute></tsCIAttribute></Attribute></tsCIAttribute></tsBase>"
              "<tsAnswers><CorrectAnswer>1</CorrectAnswer><ContentItemID>20</ContentItemID>"
              "<Text>cat</Text></tsAnswers>"
              "<tsAnswers><CorrectAnswer>0</CorrectAnswer><ContentItemID>21</ContentItemID>"
              "<Text>dog</Text></tsAnswers>"
              "<tsContentParams><CPDisplayAreaType>Grid</CPDisplayAreaType>"
              "<CPAnswerAssetType>2</CPAnswerAssetType></tsContentParams>"
              "<tsContentPrompts>"
              "<tsVisualPrompt><tsPromptItem><ContentItemID>30</ContentItemID><Text>look</Text>"
              "</tsPromptItem></tsVisualPrompt>"
              "<tsPositiveFeedback>"
              "<tsPromptItem><tsPromptItem><ContentItemID>40</ContentItemID><Text>yes</Text>"
              "</tsPromptItem></tsPromptItem>"
              "<tsPromptItem><tsPromptItem><ContentItemID>41</ContentItemID><Text>great</Text>"
              "</tsPromptItem></tsPromptItem>"
              "</tsPositiveFeedback>"
              "<tsNegativeFeedback><tsPromptItem><ContentItemID>50</ContentItemID><Text>no</Text>"
              "</tsPromptItem></tsNegativeFeedback>"
              "</tsContentPrompts></tsMCContent>");
}

// Several questions stand one after another with no element around them, so the result is a run of
// elements and not a document with one root.
TEST(CMContentXml, EachQuestionIsOneElementAndNothingElseIsWritten) {
    Packet packet("tsMCContent");
    packet.Question(0).Table("tsBase", Items({{1, "one"}}));
    // Setting the field on row 1 gives row 0 a value too: the first question is expected with a
    // SubLevelID of 0. SkillAddress and Level are set on neither row and leave no element at all.
    packet.Question(1).U32("SubLevelID", 2);
    // The second question has no base: the pair is written empty; without
    // "tsContentPrompts" no prompts element.
    EXPECT_EQ(Write(WriteMCContentXml, packet.Data()),
              "<tsMCContent><SubLevelID>0</SubLevelID><tsBase><ContentItemID>1</ContentItemID>"
              "<Text>one</Text></tsBase></tsMCContent>"
              "<tsMCContent><SubLevelID>2</SubLevelID><tsBase></tsBase></tsMCContent>");

    // A packet without the format's container, or with no rows, gives an
    // empty text, whatever the string held before.
    EXPECT_EQ(Write(WriteSeqContentXml, packet.Data()), "");
    // The packet holds two multiple-choice questions, yet the writers of the other formats find
    // nothing, since each looks for the container of its own format.
    EXPECT_EQ(Write(WriteBasicContentXml, packet.Data()), "");
    // Here the container exists and has no rows, unlike the two cases above, where the container
    // itself is absent.
    Packet empty("tsMCContent");
    EXPECT_EQ(Write(WriteMCContentXml, empty.Data()), "");
    // A null packet is accepted as well and still clears the old text of the string.
    EXPECT_EQ(Write(WriteMCContentXml, nullptr), "");
}

// Items and blanks are laid out differently. Each item row gets its own tsSeqItems element, while
// the rows of the blank table share one tsSeqBlankPos that lists their numbers.
TEST(CMContentXml, ASequenceQuestionHoldsItsBlanksInOneElement) {
    UtData items;
    // Sequence numbers run from 1 and the texts from 5, so row 0 is number 1 with text "5" and row
    // 3 is number 4 with text "8". A writer that mixed up the two fields would be caught.
    for (int32_t i = 0; i < 4; ++i)
        Row(items, i).U32("SequenceNum", uint32_t(i + 1)).Text("Text", std::to_string(i + 5));
    UtData blanks;
    // Blanks name sequence numbers, not row indexes. Items 2 and 4 keep their texts "6" and "8" in
    // the output, so a blank does not hide its item.
    Row(blanks, 0).U32("SequenceNum", 2);
    Row(blanks, 1).U32("SequenceNum", 4);
    UtData params;
    // The parameter table is read from row 0 alone; the second row is there to show that its
    // direction never reaches the text.
    Row(params, 0).Text("CPSeqDirection", "Forward").S32("CPNumRepeats", 1).S32("CPGhostBlanks", 0);
    Row(params, 1).Text("CPSeqDirection", "ignored");
    Packet packet("tsSeqContent");
    packet.Question(0)
        .U32("SubLevelID", 5)
        .U32("SecondarySubLevelID", 6)
        .Table("tsSeqItems", items)
        .Table("tsSeqBlankPos", blanks)
        .Table("tsContentParams", params);

    EXPECT_EQ(Write(WriteSeqContentXml, packet.Data()),
              "<tsSeqContent><SubLevelID>5</SubLevelID><SecondarySubLevelID>6</SecondarySubLevelID>"
              "<tsSeqItems><SequenceNum>1</SequenceNum><Text>5</Text></tsSeqItems>"
              "<tsSeqItems><SequenceNum>2</SequenceNum><Text>6</Text></tsSeqItems>"
              "<tsSeqItems><SequenceNum>3</SequenceNum><Text>7</Text></tsSeqItems>"
              "<tsSeqItems><SequenceNum>4</SequenceNum><Text>8</Text></tsSeqItems>"
              "<tsSeqBlankPos><SequenceNum>2</SequenceNum><SequenceNum>4</SequenceNum>"
              "</tsSeqBlankPos>"
              "<tsContentParams><CPSeqDirection>Forward</CPSeqDirection>"
              "<CPNumRepeats>1</CPNumRepeats><CPGhostBlanks>0</CPGhostBlanks></tsContentParams>"
              "</tsSeqContent>");
}

TEST(CMContentXml, BasicParametersAreWrittenByTheirValueType) {
    UtData params;
    // The type text decides which value field is written. All rows share one set of columns, so
    // this row also has a ValueString column, and the expected element shows ValueNumber and
    // nothing else.
    Row(params, 0).Text("ValueType", "Number").Text("Parameter", "Count").S32("ValueNumber", -3);
    Row(params, 1).Text("ValueType", "String").Text("Parameter", "Word").Text("ValueString", "x&y");
    // Decimals come out with six places, so 2.5 is expected as 2.500000. The value is exact in
    // binary, which keeps the comparison free of rounding.
    Row(params, 2).Text("ValueType", "Decimal").Text("Parameter", "Size").F32("ValueDecimal", 2.5f);
    // A single item has its id and text in the parameter row itself, without a nested table.
    Row(params, 3)
        .Text("ValueType", "CI")
        .Text("Parameter", "Pic")
        .S32("ContentItemID", 60)
        .Text("Text", "sun");
    // A list of items sits in a nested table, and each of its rows becomes a separate tsList
    // element inside the one parameter.
    Row(params, 4)
        .Text("ValueType", "CI List")
        .Text("Parameter", "Set")
        .Table("tsList", Items({{61, "a"}, {62, "b"}}));
    // Parameter is left unset on purpose; the other rows give the table that column, and this one
    // is expected with an empty Parameter pair.
    Row(params, 5).Text("ValueType", "Colour");
    UtData ownPrompts;
    Row(ownPrompts, 0).Table("tsAudioPrompt", Prompts({{{70, "mine"}}}));
    UtData otherPrompts;
    Row(otherPrompts, 0).Table("tsAudioPrompt", Prompts({{{71, "theirs"}}}));
    Packet packet("tsBasicContent");
    packet.Question(0)
        .Text("SkillAddress", "1:2:3:4")
        .Table("tsBasicParams", params)
        .Table("tsContentPrompts", ownPrompts);
    // This question has no parameters of its own and no tsBasicParams element is expected for it,
    // although the first question filled that column.
    packet.Question(1).Text("SkillAddress", "5:6:7:8").Table("tsContentPrompts", otherPrompts);

    // Numbers, decimals, items and lists by type; a type without a value
    // form writes its name and parameter only, a missing parameter empty.
    // Each question carries the prompts of its own row.
    EXPECT_EQ(Write(WriteBasicContentXml, packet.Data()),
              "<tsBasicContent><SkillAddress>1:2:3:4</SkillAddress>"
              "<tsBasicParams><ValueType>Number</ValueType><Parameter>Count</Parameter>"
              "<ValueNumber>-3</ValueNumber></tsBasicParams>"
              "<tsBasicParams><ValueType>String</ValueType><Parameter>Word</Parameter>"
              "<ValueString>x&amp;y</ValueString></tsBasicParams>"
              "<tsBasicParams><ValueType>Decimal</ValueType><Parameter>Size</Parameter>"
              "<ValueDecimal>2.500000</ValueDecimal></tsBasicParams>"
              "<tsBasicParams><ValueType>CI</ValueType><Parameter>Pic</Parameter>"
              "<ContentItemID>60</ContentItemID><Text>sun</Text></tsBasicParams>"
              "<tsBasicParams><ValueType>CI List</ValueType><Parameter>Set</Parameter>"
              "<tsList><ContentItemID>61</ContentItemID><Text>a</Text></tsList>"
              "<tsList><ContentItemID>62</ContentItemID><Text>b</Text></tsList></tsBasicParams>"
              "<tsBasicParams><ValueType>Colour</ValueType><Parameter></Parameter>"
              "</tsBasicParams>"
              "<tsContentPrompts><tsAudioPrompt><tsPromptItem><ContentItemID>70</ContentItemID>"
              "<Text>mine</Text></tsPromptItem></tsAudioPrompt></tsContentPrompts>"
              "</tsBasicContent>"
              "<tsBasicContent><SkillAddress>5:6:7:8</SkillAddress>"
              "<tsContentPrompts><tsAudioPrompt><tsPromptItem><ContentItemID>71</ContentItemID>"
              "<Text>theirs</Text></tsPromptItem></tsAudioPrompt></tsContentPrompts>"
              "</tsBasicContent>");
}

// The fragment writers add to a text that a caller has already begun, so both strings start with
// an opening piece that must still be there afterwards.
TEST(CMContentXml, TheFragmentWritersAppend) {
    // An attribute table that holds only unlinked rows keeps its empty pair;
    // an id passed in replaces the row's own.
    UtData attributes;
    Row(attributes, 0).U32("LinkedCIID", 0);
    UtData item;
    Row(item, 0).S32("ContentItemID", 5).Text("Text", "five").Table("tsCIAttribute", attributes);
    UtString out("<x>");
    // The id goes in by address, which lets a null pointer stand for no replacement. The row says
    // 5, the expected text says 8, and "five" stays because the id alone is replaced.
    const int32_t id = 8;
    WriteContentItemXml(&item, &out, 0, 0, &id);
    EXPECT_EQ(StringText(out), "<x><ContentItemID>8</ContentItemID><Text>five</Text>"
                               "<tsCIAttribute></tsCIAttribute>");

    Packet packet("tsMCContent");
    // Row 0 gets no prompts while row 1 does, so the two calls below show that the writer looks at
    // the row and not just at the column.
    packet.Question(0).U32("Level", 1);
    UtData prompts;
    Row(prompts, 0).Table("tsNegativeFeedback", Prompts({{{1, "a"}, {2, "b"}}}));
    packet.Question(1).Table("tsContentPrompts", prompts);
    UtString text("<y>");
    // A question without prompts adds nothing, not even an empty pair, and the text stays as it
    // was.
    WritePromptsXml(packet.Data(), packet.Container(), &text, 0);
    EXPECT_EQ(StringText(text), "<y>");
    // The last argument picks the question row. The one prompt with two items gives two
    // tsPromptItem elements side by side inside a single feedback element.
    WritePromptsXml(packet.Data(), packet.Container(), &text, 1);
    EXPECT_EQ(StringText(text),
              "<y><tsContentPrompts><tsNegativeFeedback>"
              "<tsPromptItem><ContentItemID>1</ContentItemID><Text>a</Text></tsPromptItem>"
              "<tsPromptItem><ContentItemID>2</ContentItemID><Text>b</Text></tsPromptItem>"
              "</tsNegativeFeedback></tsContentPrompts>");
}
