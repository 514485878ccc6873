// The XML writers of content packets.
#include "learning/cm_content_xml.h"

#include "learning/cm_local.h"

#include "engine/platform/r0_text.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

#include <cstdio>
#include <string>

namespace {

// Turns the nested tables of a content packet into XML by appending to one growing string in a
// writer object. The three question writers share WritePacket, which empties the output, finds the
// format's container and runs the chosen question method once per row. Those methods put a header,
// the format's own tables and the prompts together from shared pieces, with a recursive method for
// content items. The two fragment writers call the same pieces directly but append to the output,
// so a caller can build text in steps. Missing fields and tables come back from the read helpers
// as false or null, which the loops take as nothing to write.
UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// Links are followed at most this deep; copied content is a tree, so only
// a record built to be hostile gets near it.
constexpr uint32_t kMaxLinkDepth = 64;

// The 8-bit bytes of a string field of the row; false when the row has no
// such string.
bool ReadText(UtData* data, UtDict* container, const char* key, uint32_t row, std::string* out) {
    // The type is checked before the string pointer is asked for, so a number stored under the key
    // is never read as text. On a false return out keeps its old value.
    const UtKeyId id = K(key);
    if (data == nullptr || data->GetValueType(container, id) != UT_TYPE_STRING)
        return false;
    const UtString* text = UtDataGetStringPtr(data, container, id, int32_t(row));
    if (text == nullptr)
        return false;
    // The encoding is changed on a copy, so that writing XML leaves the row's own string alone.
    UtString copy(*text);
    UtStrSetEncoding(copy.Buffer(), R0_TEXT_ANSI);
    uint32_t encoding = R0_TEXT_ANSI;
    const char* chars = UtStrGetRawChars(copy.Buffer(), &encoding);
    out->clear();
    // A string that yields no 8-bit characters gives empty text but still returns true. The field
    // counts as present, and an optional element is written empty instead of being left out.
    if (chars != nullptr && encoding == R0_TEXT_ANSI)
        out->assign(chars, UtStrGetLength(copy.Buffer()));
    return true;
}

bool ReadNumber(UtData* data, UtDict* container, const char* key, uint32_t row, int32_t* out) {
    return CMReadS32(data, container, K(key), int32_t(row), out);
}

// The nested table of the row when it holds a row.
UtData* Table(UtData* data, UtDict* container, const char* key, uint32_t row) {
    if (data == nullptr)
        return nullptr;
    // The pointer leads into the packet's own cell and is not owned here. An empty table becomes
    // null, so callers need one test for both absent and empty.
    UtData* table = UtDataGetDataPtr(data, container, K(key), int32_t(row));
    return table != nullptr && table->GetRowCount(nullptr) != 0 ? table : nullptr;
}

// Taking null as 0 rows lets loops run directly on the result of Table.
uint32_t Rows(UtData* table) {
    return table != nullptr ? table->GetRowCount(nullptr) : 0;
}

// Collects the text in call order and does not check nesting, so each Open needs its Close on the
// same path. Element names are appended unescaped and must therefore be fixed, valid names;
// content text has to go through Escaped.
class Xml {
  public:
    void Open(const char* name) { m_text.append("<").append(name).append(">"); }
    void Close(const char* name) { m_text.append("</").append(name).append(">"); }
    void Escaped(const std::string& text) {
        // Each input character is looked at once and the output is never rescanned, so the
        // ampersand of an entity just written is not escaped again. Quotes pass unchanged, which
        // is enough for text that stands between elements.
        for (char c : text) {
            if (c == '&')
                m_text.append("&amp;");
            else if (c == '<')
                m_text.append("&lt;");
            else if (c == '>')
                m_text.append("&gt;");
            else
                m_text.push_back(c);
        }
    }
    void Number(const char* name, int32_t value) {
        // The longest value, -2147483648, takes 11 characters and the terminator, so it fits.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", value);
        Open(name);
        m_text.append(digits);
        Close(name);
    }
    void Decimal(const char* name, float value) {
        // "%f" writes six decimals, so 1.5 becomes 1.500000. The largest float has 39 digits
        // before the point; with sign, point, decimals and terminator that is 48 bytes.
        char digits[64];
        std::snprintf(digits, sizeof digits, "%f", double(value));
        Open(name);
        m_text.append(digits);
        Close(name);
    }
    void Text(const char* name, const std::string& text) {
        Open(name);
        Escaped(text);
        Close(name);
    }
    // [<name> %d </name>]
    void OptionalNumber(UtData* data, UtDict* container, const char* name, uint32_t row) {
        // The name is both the key in the row and the element name, so the two cannot differ.
        int32_t value = 0;
        if (ReadNumber(data, container, name, row, &value))
            Number(name, value);
    }
    // [<name> text </name>]
    void OptionalText(UtData* data, UtDict* container, const char* name, uint32_t row) {
        std::string text;
        if (ReadText(data, container, name, row, &text))
            Text(name, text);
    }
    // The text of the field, empty when missing.
    void FieldText(UtData* data, UtDict* container, const char* name, uint32_t row) {
        std::string text;
        // The result is ignored on purpose: the element is written either way, unlike in
        // OptionalText.
        ReadText(data, container, name, row, &text);
        Text(name, text);
    }
    // The number of the field, 0 when missing.
    void FieldNumber(UtData* data, UtDict* container, const char* name, uint32_t row) {
        int32_t value = 0;
        ReadNumber(data, container, name, row, &value);
        Number(name, value);
    }

    // A pair of text fields written only when both are present.
    void Pair(UtData* table, uint32_t row, const char* first, const char* second) {
        std::string a, b;
        // Both reads finish before anything is written, so half a pair never appears. The caller
        // has already opened the enclosing element, which then stays empty.
        if (ReadText(table, nullptr, first, row, &a) && ReadText(table, nullptr, second, row, &b)) {
            Text(first, a);
            Text(second, b);
        }
    }

    // Writes one item from its row and calls itself for linked items. A null table writes nothing,
    // so callers may pass the result of Table unchecked.
    void ContentItem(UtData* table, uint32_t row, uint32_t depth, const int32_t* id) {
        if (table == nullptr)
            return;
        // A linked item's number stands under "LinkedCIID" in its row, so the caller hands it in;
        // a top-level item is read from "ContentItemID".
        if (id != nullptr)
            Number("ContentItemID", *id);
        else
            OptionalNumber(table, nullptr, "ContentItemID", row);
        OptionalText(table, nullptr, "Text", row);
        UtData* voices = Table(table, nullptr, "tsVO", row);
        for (uint32_t r = 0; r < Rows(voices); ++r) {
            Open("tsVO");
            Pair(voices, r, "ActorName", "VOFilename");
            Close("tsVO");
        }
        UtData* images = Table(table, nullptr, "tsImage", row);
        for (uint32_t r = 0; r < Rows(images); ++r) {
            Open("tsImage");
            Pair(images, r, "ImageAttributeName", "ImageFilename");
            Close("tsImage");
        }
        // Without attribute rows the item ends here and gets no "tsCIAttribute" element at all.
        UtData* attributes = Table(table, nullptr, "tsCIAttribute", row);
        if (attributes == nullptr)
            return;
        Open("tsCIAttribute");
        // The depth limit stops the loop, not the element: an item at depth 64 that has attribute
        // rows still gets an empty "tsCIAttribute". Removing the test would leave the recursion
        // bounded by the data alone.
        for (uint32_t r = 0; r < Rows(attributes) && depth < kMaxLinkDepth; ++r) {
            int32_t link = 0;
            // A row with a missing or zero link has no item behind it and is skipped without an
            // "Attribute" element.
            if (!ReadNumber(attributes, nullptr, "LinkedCIID", r, &link) || link == 0)
                continue;
            Open("Attribute");
            // The attribute row holds the linked item's fields itself, so the recursion reads the
            // same table at row r. The address of link stays valid because the call returns before
            // the loop goes on.
            ContentItem(attributes, r, depth + 1, &link);
            Close("Attribute");
        }
        Close("tsCIAttribute");
    }

    // Every item of a prompt's "tsPromptItem", each wrapped wraps times.
    void PromptItems(UtData* prompts, uint32_t prompt, int wraps) {
        // With wraps at 2, each item sits inside two nested "tsPromptItem" elements; the count of
        // closes must match the opens.
        UtData* items = Table(prompts, nullptr, "tsPromptItem", prompt);
        for (uint32_t r = 0; r < Rows(items); ++r) {
            for (int w = 0; w < wraps; ++w)
                Open("tsPromptItem");
            ContentItem(items, r, 0, nullptr);
            for (int w = 0; w < wraps; ++w)
                Close("tsPromptItem");
        }
    }

    void Prompts(UtData* packet, UtDict* container, uint32_t row) {
        UtData* data = Table(packet, container, "tsContentPrompts", row);
        if (data == nullptr)
            return;
        Open("tsContentPrompts");
        // The order is fixed: visual, audio, positive, then negative. For the first two, prompt
        // row 0 alone is written.
        for (const char* kind : {"tsVisualPrompt", "tsAudioPrompt"}) {
            if (UtData* prompts = Table(data, nullptr, kind, 0)) {
                Open(kind);
                PromptItems(prompts, 0, 1);
                Close(kind);
            }
        }
        if (UtData* positive = Table(data, nullptr, "tsPositiveFeedback", 0)) {
            Open("tsPositiveFeedback");
            // The items of all feedback prompts follow one another in a single element, with
            // nothing to mark where one prompt ends and the next begins.
            for (uint32_t p = 0; p < Rows(positive); ++p)
                PromptItems(positive, p, 2);
            Close("tsPositiveFeedback");
        }
        if (UtData* negative = Table(data, nullptr, "tsNegativeFeedback", 0)) {
            Open("tsNegativeFeedback");
            for (uint32_t p = 0; p < Rows(negative); ++p)
                PromptItems(negative, p, 1);
            Close("tsNegativeFeedback");
        }
        Close("tsContentPrompts");
    }

    // Fields shared by the three question formats; they come first in each question, and a missing
    // one leaves no element.
    void Header(UtData* packet, UtDict* c, uint32_t row) {
        OptionalText(packet, c, "SkillAddress", row);
        OptionalNumber(packet, c, "Level", row);
        OptionalNumber(packet, c, "SubLevelID", row);
        OptionalNumber(packet, c, "SecondarySubLevelID", row);
    }

    void MCQuestion(UtData* packet, UtDict* c, uint32_t row) {
        Open("tsMCContent");
        Header(packet, c, row);
        // "tsBase" is written even when the question has no base table; it is then empty.
        Open("tsBase");
        ContentItem(Table(packet, c, "tsBase", row), 0, 0, nullptr);
        Close("tsBase");
        UtData* answers = Table(packet, c, "tsAnswers", row);
        for (uint32_t r = 0; r < Rows(answers); ++r) {
            Open("tsAnswers");
            // Written for every answer, as 0 when the field is missing, so each answer states
            // whether it is correct.
            FieldNumber(answers, nullptr, "CorrectAnswer", r);
            OptionalNumber(answers, nullptr, "SecondarySubLevelID", r);
            OptionalNumber(answers, nullptr, "SequenceNum", r);
            ContentItem(answers, r, 0, nullptr);
            Close("tsAnswers");
        }
        UtData* params = Table(packet, c, "tsContentParams", row);
        // Here each parameter row gets its own element, while a sequence question writes row 0
        // alone.
        for (uint32_t r = 0; r < Rows(params); ++r) {
            Open("tsContentParams");
            OptionalText(params, nullptr, "CPDisplayAreaType", r);
            OptionalNumber(params, nullptr, "CPDisplayAreaAssetType", r);
            OptionalNumber(params, nullptr, "CPAnswerAssetType", r);
            OptionalText(params, nullptr, "CPMatchContentType", r);
            OptionalNumber(params, nullptr, "CPMatchContentAssetType", r);
            Close("tsContentParams");
        }
        Prompts(packet, c, row);
        Close("tsMCContent");
    }

    void SeqQuestion(UtData* packet, UtDict* c, uint32_t row) {
        Open("tsSeqContent");
        Header(packet, c, row);
        UtData* items = Table(packet, c, "tsSeqItems", row);
        for (uint32_t r = 0; r < Rows(items); ++r) {
            Open("tsSeqItems");
            FieldNumber(items, nullptr, "SequenceNum", r);
            ContentItem(items, r, 0, nullptr);
            Close("tsSeqItems");
        }
        // All blanks share one element: blanks at 2 and 5 give one "tsSeqBlankPos" holding two
        // "SequenceNum" elements.
        if (UtData* blanks = Table(packet, c, "tsSeqBlankPos", row)) {
            Open("tsSeqBlankPos");
            for (uint32_t r = 0; r < Rows(blanks); ++r)
                FieldNumber(blanks, nullptr, "SequenceNum", r);
            Close("tsSeqBlankPos");
        }
        if (UtData* params = Table(packet, c, "tsContentParams", row)) {
            Open("tsContentParams");
            OptionalNumber(params, nullptr, "CPSeqAssetType", 0);
            OptionalText(params, nullptr, "CPSeqDirection", 0);
            OptionalNumber(params, nullptr, "CPNumRepeats", 0);
            OptionalNumber(params, nullptr, "CPNumExamples", 0);
            OptionalNumber(params, nullptr, "CPGhostBlanks", 0);
            Close("tsContentParams");
        }
        Prompts(packet, c, row);
        Close("tsSeqContent");
    }

    void BasicQuestion(UtData* packet, UtDict* c, uint32_t row) {
        Open("tsBasicContent");
        Header(packet, c, row);
        UtData* params = Table(packet, c, "tsBasicParams", row);
        for (uint32_t r = 0; r < Rows(params); ++r) {
            Open("tsBasicParams");
            std::string type;
            ReadText(params, nullptr, "ValueType", r, &type);
            Text("ValueType", type);
            FieldText(params, nullptr, "Parameter", r);
            // The type text read above is turned into a key, so it can be compared with the keys
            // of the known type names. A type outside this list gets "ValueType" and "Parameter"
            // but no value element.
            const UtKeyId kind = UtDictKeyFromString(UtString(type.c_str()));
            if (kind == K("Number")) {
                FieldNumber(params, nullptr, "ValueNumber", r);
            } else if (kind == K("String")) {
                FieldText(params, nullptr, "ValueString", r);
            } else if (kind == K("Decimal")) {
                const float* value =
                    UtDataGetF32Ptr(params, nullptr, K("ValueDecimal"), int32_t(r));
                // The value is used only when the column really holds floats; otherwise 0.000000
                // is written, so the element is present in every case.
                Decimal("ValueDecimal",
                        value != nullptr &&
                                params->GetValueType(nullptr, K("ValueDecimal")) == UT_TYPE_FLOAT
                            ? *value
                            : 0.0f);
            } else if (kind == K("CI")) {
                ContentItem(params, r, 0, nullptr);
            } else if (kind == K("CI List")) {
                // Each list row gets its own "tsList" element, so an empty list leaves no trace
                // beyond its type and parameter.
                UtData* list = Table(params, nullptr, "tsList", r);
                for (uint32_t k = 0; k < Rows(list); ++k) {
                    Open("tsList");
                    ContentItem(list, k, 0, nullptr);
                    Close("tsList");
                }
            }
            Close("tsBasicParams");
        }
        Prompts(packet, c, row);
        Close("tsBasicContent");
    }

    // The reference points into the writer, so it has to be used or copied while the writer lives.
    const std::string& Result() const { return m_text; }

  private:
    std::string m_text;
};

// Accepts a null out, and leaves out untouched when there is nothing to add.
void Append(UtString* out, const std::string& text) {
    if (out != nullptr && !text.empty())
        UtStrAppendBytes(out->Buffer(), text.data(), uint32_t(text.size()), R0_TEXT_ANSI);
}

using Question = void (Xml::*)(UtData*, UtDict*, uint32_t);

void WritePacket(UtData* packet, UtString* out, const char* containerName, Question question) {
    if (out == nullptr)
        return;
    UtStrClear(out->Buffer());
    // A null packet or a missing container gives zero rows, and out ends up empty instead of
    // keeping old text.
    UtDict* container =
        packet != nullptr ? packet->GetSubContainer(nullptr, UtString(containerName)) : nullptr;
    const uint32_t rows = container != nullptr ? packet->GetRowCount(container) : 0;
    Xml xml;
    // Rows share one writer, so the questions follow each other in row order and out receives them
    // in one step at the end.
    for (uint32_t r = 0; r < rows; ++r)
        (xml.*question)(packet, container, r);
    UtStrSetBytes(out->Buffer(), xml.Result().data(), uint32_t(xml.Result().size()), R0_TEXT_ANSI);
}

} // namespace

void WriteMCContentXml(UtData* packet, UtString* out) {
    WritePacket(packet, out, "tsMCContent", &Xml::MCQuestion);
}

void WriteSeqContentXml(UtData* packet, UtString* out) {
    WritePacket(packet, out, "tsSeqContent", &Xml::SeqQuestion);
}

void WriteBasicContentXml(UtData* packet, UtString* out) {
    WritePacket(packet, out, "tsBasicContent", &Xml::BasicQuestion);
}

void WriteContentItemXml(UtData* table, UtString* out, uint32_t row, uint32_t depth,
                         const int32_t* id) {
    Xml xml;
    xml.ContentItem(table, row, depth, id);
    // The caller's depth counts toward the limit: starting at 60, four more levels of links can be
    // written.
    Append(out, xml.Result());
}

void WritePromptsXml(UtData* packet, UtDict* container, UtString* out, uint32_t row) {
    Xml xml;
    xml.Prompts(packet, container, row);
    Append(out, xml.Result());
}
