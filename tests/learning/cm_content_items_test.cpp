/*
 * Builds small content files in code, loads them through the content manager and checks what comes
 * out for items, lists, prompts and activity rows. The fixtures save the lists, the prompt table
 * and an archive, then call LoadContentResources and Initialize in that order, and the tests look
 * up IDs after that. Most tests pass a table that holds bare item IDs, let a resolving call write
 * the item's data into the same rows, and read the texts back. Answer counts and plain parameters
 * need no archive and are loaded straight from tables built in the test.
 */
#include "learning/cm_activity_info.h"
#include "learning/cm_content_manager.h"
#include "learning/tr_reply_properties.h"
#include "tests/learning/cm_content_test_util.h"

namespace {

// Items: 1 "apple" (attribute 4 "Help" -> 2, attribute 6 "Color" -> 0, one
// picture), 2 "help" (attribute 4 "Help" -> 3: not followed), 3 "deep",
// 8 "dangling" (attribute 9 -> 99, missing). List 250 holds 1 and 3.
class ContentItemsTest : public ContentTest {
  protected:
    void SetUp() override {
        ContentTest::SetUp();
        MakeContent();
        FlatContainer items;
        items.Cell(0, "ContentItemID", FlatValue::U32(1))
            .Cell(1, "ContentItemID", FlatValue::U32(3));
        // Row 201 gets no tsListItems and so serves as the empty list. The number in the file name
        // is the list ID rounded down to hundreds: 250 belongs to 200, 2050 to 2000.
        FlatContainer hundreds;
        hundreds.Child("tsCIList")
            .Cell(0, "CIListID", FlatValue::U32(201))
            .Cell(1, "CIListID", FlatValue::U32(250))
            .Cell(1, "tsListItems", items);
        ASSERT_TRUE(hundreds.Save(Content("Content/Lists/200_Words.utd")));
        // Saved without any list, so that a look-up of 2050 finds its container but not the list,
        // unlike 333, which has no container at all.
        ASSERT_TRUE(FlatContainer().Save(Content("Content/Lists/2000_Other.utd")));
        // The index pairs an item ID with the number its record is stored under, such as 1 with
        // 11. A new item needs both its pair here and a matching Item call.
        SaveArchive(ContentArchive()
                        .Chunk(0, ContentIndexChunk({{1, 11}, {2, 12}, {3, 13}, {8, 18}}, 9))
                        .Item(11, Item(1, "apple", {{4, "Help", 2}, {6, "Color", 0}}, true))
                        .Item(12, Item(2, "help", {{4, "Help", 3}}))
                        .Item(13, Item(3, "deep"))
                        .Item(18, Item(8, "dangling", {{9, "Help", 99}}))
                        .List({}));
        // The files have to be saved before this point, since the load reads what is there now.
        ASSERT_GE(LoadContentResources(), 0);
        ASSERT_EQ(Initialize(), 0);
    }
    static UtData* Attributes(UtData* data, int32_t row = 0) {
        return UtDataGetDataPtr(data, nullptr, Key("tsCIAttribute"), row);
    }
};

TEST_F(ContentItemsTest, LinksAreFollowedOneLevel) {
    UtData target;
    // The item goes into row 2 of an empty table, so the table grows to three rows.
    ASSERT_TRUE(ResolveContentItem(1, &target, nullptr, 2, true));
    EXPECT_EQ(target.GetRowCount(nullptr), 3u);
    EXPECT_EQ(TextOf(&target, nullptr, 2), "apple");
    UtData* attributes = Attributes(&target, 2);
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(TextOf(attributes, nullptr, 0), "help"); // the linked item, in its row
    EXPECT_EQ(TextOf(attributes, nullptr, 1), "");     // no link
    // The linked item's own link stays a number.
    UtData* nested = Attributes(attributes, 0);
    // Item 1 links to 2, and 2 links to 3. Following stops after the first step, so the inner row
    // has no text and still holds the number 3. This also keeps items that link to each other from
    // being followed without end.
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(TextOf(nested), "");
    EXPECT_EQ(*UtDataGetU32Ptr(nested, nullptr, Key("LinkedCIID"), 0), 3u);
    // A link to a missing item fails the resolution.
    EXPECT_FALSE(ResolveContentItem(8, &target, nullptr, 0, true));
    // With links switched off, the missing target 99 is not looked up, so the same item resolves.
    EXPECT_TRUE(ResolveContentItem(8, &target, nullptr, 0, false));
}

TEST_F(ContentItemsTest, LinkedItemsByAttributeAndTheAttributeCheck) {
    // A link of 0, a missing row and a missing item all give -1, so a caller cannot tell them
    // apart.
    EXPECT_EQ(GetLinkedItemByAttributeId(1, 4), 2);
    EXPECT_EQ(GetLinkedItemByAttributeId(1, 6), -1);  // link 0
    EXPECT_EQ(GetLinkedItemByAttributeId(1, 5), -1);  // no row
    EXPECT_EQ(GetLinkedItemByAttributeId(77, 4), -1); // no item
    EXPECT_EQ(GetLinkedItemByAttribute(2, Key("Help")), 3);
    EXPECT_EQ(GetLinkedItemByAttribute(3, Key("Help")), -1);

    // Stores the wanted attribute IDs under the keys 0, 1, 2 and so on; the IDs are the values,
    // not the keys.
    auto ids = [](std::vector<uint32_t> values) {
        UtDict dict;
        for (uint32_t k = 0; k < values.size(); ++k)
            dict[k].SetU32(values[k]);
        return dict;
    };
    struct Case {
        int32_t id;
        bool picture;
        std::vector<uint32_t> attributes;
        bool expected;
    };
    // Item 1 has 4 and 6 but not 5, and item 2 has no picture, so those two checks fail. Item 3
    // has no attributes at all and item 77 does not exist, yet both pass: a true result does not
    // prove that the item is there.
    const Case cases[] = {
        {1, true, {4, 6}, true}, {1, true, {4, 5}, false}, {2, true, {}, false},
        {2, false, {4}, true},   {3, false, {4}, true},    {77, true, {1}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentItemHasAttributes(c.id, c.picture, ids(c.attributes)), c.expected)
            << "item " << c.id << " picture " << c.picture;
}

TEST_F(ContentItemsTest, ListsAreFoundByTheirHundredsAndKeepTheHeapRule) {
    UtDict items;
    ASSERT_TRUE(GetListItems(250, &items));
    ASSERT_EQ(items.GetCount(), 2u);
    EXPECT_EQ(items[0].GetU32(), 1u);
    EXPECT_EQ(items[1].GetU32(), 3u);
    EXPECT_FALSE(GetListItems(201, &items));  // empty
    EXPECT_FALSE(GetListItems(2050, &items)); // no such list in "2000_Other"
    EXPECT_FALSE(GetListItems(333, &items));  // no hundreds container

    // Under the content heap the look-up runs on the saved heap, and the
    // content heap is current again afterwards.
    const R0HeapIndex before = R0MemGetCurrentHeap();
    // Picks a heap other than the current one. With the same heap the two comparisons below would
    // hold even if nothing were switched.
    manager.SetContentHeap(R0HeapIndex(before == 0 ? 1 : 0));
    manager.EnterContentHeap();
    // The look-up has to return with the content heap current, because LeaveContentHeap comes only
    // afterwards and must lead back to the heap saved on entry.
    EXPECT_TRUE(GetListItems(250, &items));
    EXPECT_EQ(R0MemGetCurrentHeap(), manager.GetContentHeap());
    manager.LeaveContentHeap();
    EXPECT_EQ(R0MemGetCurrentHeap(), before);
}

TEST_F(ContentItemsTest, BasicParamsResolveItemsAndLists) {
    FlatContainer params;
    params.Cell(0, "ValueType", FlatValue::Text("CI"))
        .Cell(0, "ValueCI", FlatValue::U32(1))
        .Cell(1, "ValueType", FlatValue::Text("CI List"))
        .Cell(1, "ValueCIList", FlatValue::U32(250))
        .Cell(2, "ValueType", FlatValue::Text("Number"));
    UtData table;
    // The types ask for different work: "CI" writes the item into the parameter's own row, "CI
    // List" adds a child table tsList with one row per item, and "Number" is left alone without
    // causing a failure.
    ASSERT_TRUE(LoadFlat(params, &table));
    ASSERT_TRUE(ResolveBasicParams(&table));
    EXPECT_EQ(TextOf(&table, nullptr, 0), "apple");
    EXPECT_EQ(TextOf(Attributes(&table, 0)), "help");
    UtData* list = UtDataGetDataPtr(&table, nullptr, Key("tsList"), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TextOf(list, nullptr, 0), "apple");
    EXPECT_EQ(TextOf(list, nullptr, 1), "deep");
    EXPECT_EQ(TextOf(&table, nullptr, 2), "");

    // List 201 exists but is empty. The first table was loaded before this change and is not
    // affected.
    params.Cell(1, "ValueCIList", FlatValue::U32(201)); // an empty list fails
    UtData failing;
    ASSERT_TRUE(LoadFlat(params, &failing));
    EXPECT_FALSE(ResolveBasicParams(&failing));
    // A false result does not mean an untouched table. The failing row is passed over and the rest
    // of the work is kept, so a caller that stops on false still holds partly resolved data.
    EXPECT_EQ(TextOf(&failing, nullptr, 0), "apple"); // the other rows still resolve
}

TEST_F(ContentItemsTest, QuestionsResolveTheirItemsByFormat) {
    FlatContainer base;
    base.Cell(0, "ContentItemID", FlatValue::S32(1));
    FlatContainer answers;
    // Row 1 carries -1 and its own text. A negative ID means there is no item to fetch, so the
    // text has to survive.
    answers.Cell(0, "ContentItemID", FlatValue::S32(3))
        .Cell(1, "ContentItemID", FlatValue::S32(-1))
        .Cell(1, "Text", FlatValue::Text("own"));
    FlatContainer seq;
    // The sequence holds another negative ID, -5, which must not make the call fail either.
    seq.Cell(0, "ContentItemID", FlatValue::S32(2)).Cell(1, "ContentItemID", FlatValue::S32(-5));
    FlatContainer packet;
    packet.Cell(0, "tsBase", base).Cell(0, "tsAnswers", answers).Cell(1, "tsSeqItems", seq);
    UtData data;
    ASSERT_TRUE(LoadFlat(packet, &data));
    // The format key decides which child tables are visited: "MCContent" goes through tsBase and
    // tsAnswers, "SeqContent" through tsSeqItems. Row 0 of the packet is made for the first and
    // row 1 for the second.
    ASSERT_TRUE(manager.ResolveContentItems(&data, nullptr, 0, Key("MCContent")));
    UtData* b = UtDataGetDataPtr(&data, nullptr, Key("tsBase"), 0);
    EXPECT_EQ(TextOf(b), "apple");
    EXPECT_EQ(TextOf(Attributes(b)), "help");
    UtData* a = UtDataGetDataPtr(&data, nullptr, Key("tsAnswers"), 0);
    EXPECT_EQ(TextOf(a, nullptr, 0), "deep");
    EXPECT_EQ(TextOf(a, nullptr, 1), "own");
    ASSERT_TRUE(manager.ResolveContentItems(&data, nullptr, 1, Key("SeqContent")));
    EXPECT_EQ(TextOf(UtDataGetDataPtr(&data, nullptr, Key("tsSeqItems"), 1)), "help");
    EXPECT_FALSE(manager.ResolveContentItems(&data, nullptr, 1, Key("MCContent"))); // no base
    EXPECT_FALSE(manager.ResolveContentItems(&data, nullptr, 0, Key("BasicContent")));
}

// --- Prompts ----------------------------------------------------------------------

// A prompt set of items {Seq, kind, parts {kind, item}}.
struct PromptItem {
    // Counted from 1, so Seq 1 fills slot row 0 and Seq 2 fills row 1.
    uint32_t seq;
    const char* kind;
    std::vector<std::pair<const char*, uint32_t>> parts;
};
// Nests the tables the way the loader expects them: tsPrompt, then tsPromptItem, then
// tsPromptItemPart. Kinds are stored as keys instead of text. An item without parts still gets its
// table, only an empty one.
FlatContainer PromptSet(const std::vector<PromptItem>& items) {
    FlatContainer table;
    for (uint32_t r = 0; r < items.size(); ++r) {
        FlatContainer parts;
        for (uint32_t p = 0; p < items[r].parts.size(); ++p)
            parts.Cell(p, "PartTypeK", FlatValue::U32(FlatKey(items[r].parts[p].first)))
                .Cell(p, "ContentItemID", FlatValue::U32(items[r].parts[p].second));
        table.Cell(r, "Seq", FlatValue::U32(items[r].seq))
            .Cell(r, "PromptItemTypeK", FlatValue::U32(FlatKey(items[r].kind)))
            .Cell(r, "tsPromptItemPart", parts);
    }
    FlatContainer set;
    set.Child("tsPrompt").Cell(0, "tsPromptItem", table);
    return set;
}

class PromptsTest : public ContentTest {
  protected:
    void SetUp() override {
        ContentTest::SetUp();
        MakeContent();
        // Prompt 50: "Leading Vowel" then "Default" part, then the base
        // item; prompt 51: the help of the base and the correct answer;
        // prompt 52: an item without a slot.
        FlatContainer skill;
        // "Tap" has two visual prompts, 50 and 52, and one audio prompt, 51. The "Drag" row shares
        // a type with them, and the "Other" row shares the game, so a filter that checks only one
        // of the two columns would give wrong counts.
        const std::tuple<const char*, const char*, uint32_t> rows[] = {
            {"Tap", "Visual", 50}, {"Tap", "Audio", 51},  {"Drag", "Visual", 52},
            {"Tap", "Other", 50},  {"Tap", "Visual", 52},
        };
        for (uint32_t r = 0; r < 5; ++r)
            skill.Cell(r, "GameTypeK", FlatValue::U32(FlatKey(std::get<0>(rows[r]))))
                .Cell(r, "PromptTypeK", FlatValue::U32(FlatKey(std::get<1>(rows[r]))))
                .Cell(r, "PromptID", FlatValue::U32(std::get<2>(rows[r])));
        ASSERT_TRUE(skill.Save(Content("Content/Prompts.utd")));
        // The first prompt chunk is the index: prompt 50 is stored in chunk 1, 51 in 2 and 52 in
        // 3. Prompt 51 lists its second slot first, so filling by row order instead of by Seq
        // would swap its texts.
        SaveArchive(
            ContentArchive()
                .Chunk(0, ContentIndexChunk({{1, 11}, {2, 12}, {3, 13}, {4, 14}}, 9))
                .Item(11, Item(1, "apple", {{4, "Help", 2}}))
                .Item(12, Item(2, "help"))
                .Item(13, Item(3, "deep"))
                .Item(14, Item(4, "vowel"))
                .Prompt(0, ContentIndexChunk({{50, 1}, {51, 2}, {52, 3}}, std::nullopt).Record())
                .Prompt(1, PromptSet({{1, "PromptPart", {{"Leading Vowel", 4}, {"Default", 3}}},
                                      {2, "BaseCI", {}}}))
                .Prompt(2, PromptSet({{2, "CrctAnsr", {}}, {1, "BaseAttrHelp", {}}}))
                .Prompt(3, PromptSet({{0, "PromptPart", {{"Default", 3}}}}))
                .List({}));
        ASSERT_GE(LoadContentResources(), 0);
        ASSERT_EQ(Initialize(), 0);
        // The table is found by the path it was saved under, the folder first and then the file
        // name. The pointer leads into the manager's data, so the fixture only borrows it.
        promptTable = manager.GetSubContainer(manager.GetSubContainer(nullptr, UtString("Content")),
                                              UtString("Prompts.utd"));
        ASSERT_NE(promptTable, nullptr);
    }
    static UtData* Table(UtData* data, const char* name, int32_t row = 0) {
        return UtDataGetDataPtr(data, nullptr, Key(name), row);
    }
    static UtData* Slots(UtData* promptTable, int32_t row) {
        return UtDataGetDataPtr(promptTable, nullptr, Key("tsPromptItem"), row);
    }
    UtDict* promptTable = nullptr;
};

TEST_F(PromptsTest, APromptPartFillsItsSlotFromTheDefaultPart) {
    UtData table;
    // False because the second item needs a question, and none is passed. The first slot is filled
    // all the same.
    EXPECT_FALSE(FillPromptItems(50, &table, 0, nullptr, nullptr, 0, nullptr)); // "BaseCI"
    UtData* slots = Slots(&table, 0);
    ASSERT_NE(slots, nullptr);
    // Item 3 belongs to the "Default" part. The part listed before it would have given "vowel".
    EXPECT_EQ(TextOf(slots, nullptr, 0), "deep");
    UtData set;
    // 53 is not in the index, so neither loading nor filling can succeed.
    EXPECT_FALSE(LoadPromptSet(53, &set));
    EXPECT_FALSE(FillPromptItems(53, &table, 1, nullptr, nullptr, 0, nullptr));
    // Seq 0 names no slot: row -1, the table's own entry, is never written.
    EXPECT_FALSE(FillPromptItems(52, &table, 2, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(Slots(&table, 2)->GetRowCount(nullptr), 0u);
}

TEST_F(PromptsTest, SkillPromptsMarkQuestionItemsThatTheQuestionFillsLater) {
    UtData prompts;
    BuildSkillPrompts(promptTable, Key("MCContent"), Key("Tap"), &prompts);
    UtData* visual = Table(&prompts, "tsVisualPrompt");
    UtData* audio = Table(&prompts, "tsAudioPrompt");
    ASSERT_NE(visual, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(Table(&prompts, "tsPositiveFeedback"), nullptr);
    // One row per matching prompt, in table order: row 0 is prompt 50 and row 1 is prompt 52.
    EXPECT_EQ(visual->GetRowCount(nullptr), 2u); // prompts 50 and 52 of "Tap"
    EXPECT_EQ(TextOf(Slots(visual, 0), nullptr, 0), "deep");
    // Prompt 50 waits for the base item and prompt 51 for the base's help, so both questions are
    // answered with yes before any question data exists.
    EXPECT_TRUE(PromptsHaveCustomItems(&prompts));
    EXPECT_TRUE(PromptsUseBaseAttrHelp(&prompts));

    FlatContainer base;
    base.Cell(0, "ContentItemID", FlatValue::S32(1));
    // Rows 0 and 1 are both marked correct, and row 2 is not. Row 1 has no item, only its own
    // text, which shows whether the later correct row wins and whether its text is used directly.
    FlatContainer answers;
    answers.Cell(0, "ContentItemID", FlatValue::S32(2))
        .Cell(0, "CorrectAnswer", FlatValue::U32(1))
        .Cell(1, "ContentItemID", FlatValue::S32(-1))
        .Cell(1, "Text", FlatValue::Text("own answer"))
        .Cell(1, "CorrectAnswer", FlatValue::U32(1))
        .Cell(2, "ContentItemID", FlatValue::S32(3));
    FlatContainer packetFlat;
    packetFlat.Child("tsMCContent").Cell(0, "tsBase", base).Cell(0, "tsAnswers", answers);
    UtData packet;
    ASSERT_TRUE(LoadFlat(packetFlat, &packet));
    UtDict* questions = packet.GetSubContainer(nullptr, UtString("tsMCContent"));
    // Second step of the filling: the prompts built above are completed from question 0. Base and
    // answers still hold bare IDs here, so "apple" and "help" have to be fetched through item 1.
    FillQuestionPrompts(promptTable, Key("MCContent"), Key("Tap"), &prompts, &packet, questions, 0);
    UtData* visualSlots = Slots(Table(&prompts, "tsVisualPrompt"), 0);
    EXPECT_EQ(TextOf(visualSlots, nullptr, 0), "deep");  // kept
    EXPECT_EQ(TextOf(visualSlots, nullptr, 1), "apple"); // the base item
    UtData* audioSlots = Slots(Table(&prompts, "tsAudioPrompt"), 0);
    EXPECT_EQ(TextOf(audioSlots, nullptr, 0), "help");       // the base's help
    EXPECT_EQ(TextOf(audioSlots, nullptr, 1), "own answer"); // the last correct row itself

    UtData none;
    // No row belongs to "Swim", so no prompt tables are made, and both checks have to cope with
    // their absence.
    BuildSkillPrompts(promptTable, Key("MCContent"), Key("Swim"), &none);
    EXPECT_FALSE(PromptsHaveCustomItems(&none));
    EXPECT_FALSE(PromptsUseBaseAttrHelp(&none));
    EXPECT_EQ(Table(&none, "tsVisualPrompt"), nullptr);
}

// --- Activity info ------------------------------------------------------------------

TEST(CMAnswerCounts, DefaultsAndRaisingRules) {
    struct Case {
        std::vector<std::pair<const char*, uint32_t>> stored;
        CMAnswerCounts expected;
    };
    // The minimum total is at least correct plus distractors: 2 + 3 = 5. A preferred count below
    // its minimum is raised, as 1 becomes 2 in the third case, while 9 stays. In the last case
    // 0xFFFFFFF0 + 0x20 does not fit into 32 bits; the sum stops at 0xFFFFFFFF, where wrapping
    // would give 0x10.
    const Case cases[] = {
        {{}, {1, 0, 1, 1, 1}},
        {{{"MinCorrectAns", 2}, {"MinDistractors", 3}}, {2, 3, 2, 5, 5}},
        {{{"MinCorrectAns", 2},
          {"PreferredCorrectAns", 1},
          {"MinTotalAns", 1},
          {"PreferredTotalAns", 9}},
         {2, 0, 2, 2, 9}},
        {{{"MinCorrectAns", 0xFFFFFFF0u}, {"MinDistractors", 0x20}, {"MinTotalAns", 3}},
         {0xFFFFFFF0u, 0x20, 0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        FlatContainer row;
        // An unrelated column makes sure that row 0 exists, even in the case that stores no counts
        // and expects the defaults.
        row.Cell(0, "Other", FlatValue::U32(0));
        for (const auto& [name, value] : c.stored)
            row.Cell(0, name, FlatValue::U32(value));
        UtData data;
        ASSERT_TRUE(LoadFlat(row, &data));
        CMAnswerCounts counts;
        counts.Load(&data, nullptr, 0);
        const CMAnswerCounts& e = c.expected;
        EXPECT_EQ(counts.minCorrect, e.minCorrect);
        EXPECT_EQ(counts.minDistractors, e.minDistractors);
        EXPECT_EQ(counts.preferredCorrect, e.preferredCorrect);
        EXPECT_EQ(counts.minTotal, e.minTotal);
        EXPECT_EQ(counts.preferredTotal, e.preferredTotal);
    }
}

TEST(CMParam, ValuesByTheFirstCharacterOfTheirType) {
    // One row per case; each value column of one type.
    FlatContainer rows;
    // Names the parameters "p0", "p1" and so on; a single digit is added, so this works for rows 0
    // to 9 only.
    const auto row = [&](uint32_t r, const char* type) {
        rows.Cell(r, "Parameter", FlatValue::Text(std::string("p") + char('0' + r)))
            .Cell(r, "ValueType", FlatValue::Text(type));
    };
    row(0, "Number");
    rows.Cell(0, "ValueNumber", FlatValue::U32(7));
    row(1, "Decimal");
    row(2, "String");
    rows.Cell(2, "ValueString", FlatValue::Text("abc"));
    row(3, "CI");
    rows.Cell(3, "ValueCI", FlatValue::U32(12));
    UtData data;
    ASSERT_TRUE(LoadFlat(rows, &data));
    CMParam number(&data, nullptr, 0);
    EXPECT_EQ(StringText(number.GetName()), "p0");
    // The number is stored unsigned but comes back as a signed value.
    ASSERT_EQ(number.GetValue().GetType(), uint32_t(UT_TYPE_SLONG));
    EXPECT_EQ(number.GetValue().GetS32Const(), 7);
    CMParam decimal;
    EXPECT_TRUE(decimal.Load(&data, nullptr, 1)); // no "ValueDecimal": empty value
    EXPECT_EQ(decimal.GetValue().GetType(), uint32_t(UT_TYPE_NONE));
    CMParam text(&data, nullptr, 2);
    EXPECT_EQ(StringText(text.GetValue().GetUtString()), "abc");
    CMParam item(&data, nullptr, 3);
    EXPECT_EQ(item.GetValue().GetU32Const(), 12u);
    EXPECT_EQ(item.GetContentType(), Key("CI"));
    CMParam other;
    // Loads a valid item first, so the failing load below has an old content type to get rid of.
    EXPECT_TRUE(other.Load(&data, nullptr, 3));
    // 'C' without either column, and an unknown type, fail.
    FlatContainer bad;
    // "Colour" begins like "CI" and is taken for a content type, but the row has neither ValueCI
    // nor ValueCIList. "Xyz" begins with a letter that no type uses.
    bad.Cell(0, "ValueType", FlatValue::Text("Colour"))
        .Cell(1, "ValueType", FlatValue::Text("Xyz"));
    UtData badData;
    ASSERT_TRUE(LoadFlat(bad, &badData));
    EXPECT_FALSE(other.Load(&badData, nullptr, 0));
    // A failed load must not leave the type of the previous parameter behind.
    EXPECT_EQ(other.GetContentType(), 0u);
    EXPECT_FALSE(other.Load(&badData, nullptr, 1));
}

class ActivityInfoTest : public ContentItemsTest {
  protected:
    // An activity row: "MCContent", two parameters, the name item 3.
    FlatContainer Row(const std::string& name) {
        // The parameters use list 250 and the name uses item 3, both of which come from the
        // content set up by the base fixture.
        FlatContainer params;
        params.Cell(0, "Parameter", FlatValue::Text("Speed"))
            .Cell(0, "ValueType", FlatValue::Text("Number"))
            .Cell(0, "ValueNumber", FlatValue::S32(-4))
            .Cell(1, "Parameter", FlatValue::Text("Words"))
            .Cell(1, "ValueType", FlatValue::Text("CI List"))
            .Cell(1, "ValueCIList", FlatValue::U32(250));
        FlatContainer nameTable;
        nameTable.Cell(0, "ContentItemID", FlatValue::U32(3));
        FlatContainer row;
        // The row has no platform column, so that a default is used. MinDistractors is stored for
        // any format, although only some formats keep counts.
        row.Cell(0, "TwoPlayer", FlatValue::U32(2))
            .Cell(0, "LaunchData", FlatValue::Text("go"))
            .Cell(0, "ContentFormat", FlatValue::Text("MCContent"))
            .Cell(0, "GameType", FlatValue::Text("Tap"))
            .Cell(0, "PromptType", FlatValue::Text("Tap"))
            .Cell(0, "ActivityName", FlatValue::Text(name))
            .Cell(0, "MinDistractors", FlatValue::U32(2))
            .Cell(0, "tsActivityName", nameTable)
            .Cell(0, "tsActivityInfo", params);
        return row;
    }
};

TEST_F(ActivityInfoTest, LoadCopyAndTheNameRecord) {
    UtData data;
    ASSERT_TRUE(LoadFlat(Row(""), &data));
    CMActivityInfo info;
    info.Load(&data, nullptr, 0);
    // The stored value is 2; anything but 0 would do if the flag is read as a truth value, and
    // this test shows that 1 is not required.
    EXPECT_TRUE(info.IsTwoPlayer());
    EXPECT_EQ(StringText(info.GetLaunchData()), "go");
    EXPECT_EQ(info.GetPlatform(), Key("Any"));
    EXPECT_EQ(info.GetContentFormat(), Key("MCContent"));
    EXPECT_EQ(info.GetGameType(), Key("Tap"));
    EXPECT_EQ(info.GetNameItem(), 3);
    ASSERT_NE(info.GetAnswerCounts(), nullptr);
    // The default minimum of 1 correct answer plus the 2 stored distractors.
    EXPECT_EQ(info.GetAnswerCounts()->minTotal, 3u);
    EXPECT_EQ(info.GetParamList().GetCount(), 2u);

    UtString name;
    // The activity's own name is empty, so the text comes from name item 3.
    info.GetDisplayName(&name);
    EXPECT_EQ(StringText(name), "deep"); // the name item's text
    UtData record;
    info.WriteNameRecord(&record);
    EXPECT_EQ(TextOf(&record), "deep");

    // A copy takes the display name as its name, and its own parameters.
    CMActivityInfo copy(info);
    EXPECT_EQ(StringText(copy.GetActivityName()), "deep");
    ASSERT_NE(copy.GetAnswerCounts(), nullptr);
    // The copy owns separate counts; with a shared pointer, clearing one object would take them
    // from the other.
    EXPECT_NE(copy.GetAnswerCounts(), info.GetAnswerCounts());
    copy.WriteNameRecord(&record);
    EXPECT_EQ(TextOf(&record), "deep");
    // The copy writes its name as plain text, so the record no longer carries item 3 as its ID.
    EXPECT_EQ(uint32_t(*UtDataGetU32Ptr(&record, nullptr, Key("ContentItemID"), 0)), 0x800003E8u);

    TrReplyProperties properties;
    info.GetParams(&properties);
    ASSERT_EQ(properties.GetCount(), 2u);
    EXPECT_EQ(StringText(properties.GetName(0)), "Speed");
    // Negative values keep their sign, and a list parameter is handed on as the list's ID, 250,
    // not as its resolved items.
    EXPECT_EQ(properties.GetValue(0).GetS32Const(), -4);
    EXPECT_EQ(StringText(properties.GetName(1)), "Words");
    EXPECT_EQ(properties.GetValue(1).GetU32Const(), 250u);

    // Another format keeps no answer counts; assignment replaces everything.
    UtData other;
    FlatContainer seq = Row("Named");
    seq.Cell(0, "ContentFormat", FlatValue::Text("SeqContent"));
    ASSERT_TRUE(LoadFlat(seq, &other));
    CMActivityInfo second;
    second.Load(&other, nullptr, 0);
    EXPECT_EQ(second.GetAnswerCounts(), nullptr);
    // The target still holds counts and two parameters from before. Afterwards the counts must be
    // gone and the parameters must be two again, not four.
    copy = second;
    EXPECT_EQ(copy.GetAnswerCounts(), nullptr);
    // The row still refers to item 3, but a name of its own takes precedence over the item's text.
    EXPECT_EQ(StringText(copy.GetActivityName()), "Named");
    EXPECT_EQ(copy.GetParamList().GetCount(), 2u);
    second.Clear();
    EXPECT_EQ(second.GetParamList().GetCount(), 0u);
}

} // namespace
