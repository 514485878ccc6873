/*
 * Pins down how reply properties become a Lingo list or an XML element, and how XML text becomes a
 * dictionary again. The encoding tests fill a TrReplyProperties, run it through Lingo() and Xml()
 * and compare whole texts, so order and punctuation count. Record stores travel as pointer values
 * and come out as base64 in Lingo and as nested elements in XML. The decoding tests call
 * TrParseXmlMessage directly or through DecodeMessage, which also demands a "msg" that is a
 * string. Native encoding and current heap are shared state, so the tests that change them put
 * them back.
 */
#include "learning/tr_message_codec.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/tr_reply_properties.h"
#include "tests/support/string_text.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the byte count from the string and marks the bytes as 8-bit text, so the result does not
// depend on the native encoding that Utf16Native changes.
UtString S(const std::string& text) {
    UtString s;
    UtStrSetBytes(s.Buffer(), text.data(), uint32_t(text.size()), R0_TEXT_ANSI);
    return s;
}

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

bool Traced(const TraceCapture& trace, const std::string& text) {
    for (const std::string& line : trace.Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::string Lingo(const char* name, const TrReplyProperties& properties) {
    UtString out;
    TrLingoMessageEncoder().EncodeMessagePacket(S(name), properties, &out);
    return StringText(out);
}

std::string Xml(const char* name, const TrReplyProperties& properties) {
    UtString out;
    TrXmlMessageEncoder().EncodeMessagePacket(S(name), properties, &out);
    return StringText(out);
}

// Each character adds six bits and each full eight give a byte. For "TWFu" the first two
// characters make 19 * 64 + 22 = 1238, twelve bits, and 1238 >> 4 is 77, the "M" of "Man"; four
// bits wait for the next character.
std::vector<uint8_t> Base64Decode(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const size_t value = alphabet.find(c);
        // A foreign character gives an empty result, which the size checks of the callers then
        // report.
        if (value == std::string::npos)
            return {};
        bits = (bits << 6) | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Bits already taken stay above the needed ones; the cast drops them, and the wrap of
            // the unsigned shift on long texts does no harm.
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    return bytes;
}

// A native encoding other than 8-bit for the test's duration.
class Utf16Native {
  public:
    // The previous encoding is read in the initialiser, before the body replaces it. The
    // destructor puts it back even when an ASSERT leaves the test early; otherwise later tests
    // would run with UTF-16.
    Utf16Native() : m_previous(UtStrGetNativeEncoding()) { UtStrSetNativeEncoding(R0_TEXT_UTF16); }
    ~Utf16Native() { UtStrSetNativeEncoding(m_previous); }

  private:
    uint32_t m_previous;
};

TEST(TrMessageCodec, TheConnectionMessageInBothForms) {
    TrReplyProperties properties;
    properties.Set(S("SenderID"), UtVariant(S("TUTREC")));
    EXPECT_EQ(Lingo("TUTRECConnected", properties),
              "[#msg: \"TUTRECConnected\", #SenderID: \"TUTREC\"]");
    EXPECT_EQ(Xml("TUTRECConnected", properties),
              "<TUTRECMsg><msg>TUTRECConnected</msg><SenderID>TUTREC</SenderID></TUTRECMsg>");

    // The two forms are reached by key as well. out serves both, so the second text must replace
    // the first and not follow it; an unknown key gives null.
    const TrMessageEncoder* director = TrGetMessageEncoder(Key("Director"));
    const TrMessageEncoder* flash = TrGetMessageEncoder(Key("Flash"));
    ASSERT_NE(director, nullptr);
    ASSERT_NE(flash, nullptr);
    UtString out;
    director->EncodeMessagePacket(S("M"), properties, &out);
    EXPECT_EQ(StringText(out), "[#msg: \"M\", #SenderID: \"TUTREC\"]");
    flash->EncodeMessagePacket(S("M"), properties, &out);
    EXPECT_EQ(StringText(out), "<TUTRECMsg><msg>M</msg><SenderID>TUTREC</SenderID></TUTRECMsg>");
    EXPECT_EQ(TrGetMessageEncoder(Key("Shockwave")), nullptr);
}

TEST(TrMessageCodec, ValueFormsAndTextThatCannotBreakTheMessage) {
    struct Case {
        const char* name;
        UtVariant value;
        const char* lingo; // the property's text after "[#msg: \"M\""
        const char* xml;   // the property's text after "<msg>M</msg>"
    };
    // 4294967295 goes out as the signed 32-bit -1. The two forms protect text differently: Lingo
    // turns a double quote into an apostrophe and control characters into blanks, while XML
    // escapes the ampersand and both angle brackets and keeps quotes and control characters. The
    // literals are split after \x1f and \x7f because the letters d and e that follow would be read
    // as part of the hex numbers.
    const Case cases[] = {
        {"Count", UtVariant(7u), ", #Count: 7", "<Count>7</Count>"},
        {"Big", UtVariant(4294967295u), ", #Big: -1", "<Big>-1</Big>"},
        {"Signed", UtVariant(int32_t(-12)), ", #Signed: -12", "<Signed>-12</Signed>"},
        {"Name", UtVariant(S("Al\"ex")), ", #Name: \"Al'ex\"", "<Name>Al\"ex</Name>"},
        {"Text", UtVariant(S("A&B<C>")), ", #Text: \"A&B<C>\"", "<Text>A&amp;B&lt;C&gt;</Text>"},
        {"Ctl",
         UtVariant(S("a\nb\tc\x1f"
                     "d\x7f"
                     "e")),
         ", #Ctl: \"a b c d e\"",
         "<Ctl>a\nb\tc\x1f"
         "d\x7f"
         "e</Ctl>"},
        {"Empty", UtVariant(S("")), ", #Empty: \"\"", "<Empty></Empty>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrReplyProperties properties;
        properties.Set(S(c.name), c.value);
        EXPECT_EQ(Lingo("M", properties), std::string("[#msg: \"M\"") + c.lingo + "]");
        EXPECT_EQ(Xml("M", properties),
                  std::string("<TUTRECMsg><msg>M</msg>") + c.xml + "</TUTRECMsg>");
    }

    // The message name is text as well.
    TrReplyProperties none;
    EXPECT_EQ(Lingo("a\"b", none), "[#msg: \"a'b\"]");
    EXPECT_EQ(Xml("a<b", none), "<TUTRECMsg><msg>a&lt;b</msg></TUTRECMsg>");
}

TEST(TrMessageCodec, PropertiesLeftOutOfBothForms) {
    TrReplyProperties properties;
    properties.Set(S("First"), UtVariant(1u));
    properties.Set(S("Float"), UtVariant(2.5f));
    UtVariant pointer;
    pointer.SetVoidPtr(nullptr);
    properties.Set(S("Packet"), pointer);
    // These names are empty, start with a digit or contain a character that is not allowed; _ok9
    // below shows that a leading underscore and a later digit pass.
    for (const char* bad : {"", "1abc", "a-b", "a b", "a>b", "x\"y"})
        properties.Set(S(bad), UtVariant(3u));
    properties.Set(S("_ok9"), UtVariant(4u));

    // What is left out is traced and takes its separator with it, so the kept properties close up
    // in the order they were set.
    TraceCapture trace;
    EXPECT_EQ(Lingo("M", properties), "[#msg: \"M\", #First: 1, #_ok9: 4]");
    EXPECT_EQ(Xml("M", properties),
              "<TUTRECMsg><msg>M</msg><First>1</First><_ok9>4</_ok9></TUTRECMsg>");
    EXPECT_TRUE(Traced(trace, "EncodeMessagePacket - unsupported type"));
    EXPECT_TRUE(Traced(trace, "property name left out: a-b"));
}

TEST(TrMessageCodec, ARecordStoreTravelsAsBase64OfItsBigEndianFlatRecord) {
    UtData store;
    store.SetValueByName(nullptr, S("Level"), UtVariant(3u), -1);
    store.SetValueByName(nullptr, S("Title"), UtVariant(S("Numbers")), -1);
    UtDict* questions = store.OpenContainer(nullptr, S("tsMCContent"), false);
    ASSERT_NE(questions, nullptr);
    for (int32_t row = 0; row < 3; ++row)
        store.SetValueByName(questions, S("SubLevelID"), UtVariant(uint32_t(row + 1)), row);

    TrReplyProperties properties;
    UtVariant pointer;
    // The variant carries only the address, so the store must live until the message is encoded.
    pointer.SetVoidPtr(&store);
    properties.Set(S("Content"), pointer);
    const std::string text = Lingo("AckGetContent", properties);

    const std::string prefix = "[#msg: \"AckGetContent\", #Content: \"";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    ASSERT_EQ(text.substr(text.size() - 2), "\"]");
    // Cuts off the prefix and the closing quote and bracket, two characters, to leave the bare
    // base64 text.
    const std::vector<uint8_t> decoded =
        Base64Decode(text.substr(prefix.size(), text.size() - prefix.size() - 2));

    uint32_t size = 0;
    // Builds the record from the same store with a converter of its own and compares byte by byte.
    // The sizes are asserted first, since memcmp reads size bytes from both; the built block is
    // the caller's to free with R0MemFree.
    void* expected = RsDictResBuild(store.GetRootContainer(), UtEndianGetConverter(2, 0), &size);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(decoded.size(), size);
    EXPECT_EQ(std::memcmp(decoded.data(), expected, size), 0);
    R0MemFree(expected);
}

// A store with no fitting container keeps its element, empty, instead of dropping out like an
// unsupported value.
TEST(TrMessageCodec, ARecordStoreWithoutAContentPacketIsAnEmptyXmlElement) {
    UtData store;
    store.OpenContainer(nullptr, S("tsOther"), false);
    TrReplyProperties properties;
    UtVariant pointer;
    pointer.SetVoidPtr(&store);
    properties.Set(S("Content"), pointer);
    EXPECT_EQ(Xml("AckGetContent", properties),
              "<TUTRECMsg><msg>AckGetContent</msg><Content></Content></TUTRECMsg>");
}

TEST(TrMessageCodec, TheFirstContentContainerOfARecordStoreIsWrittenAsXml) {
    // Other containers are passed over; the packet writer's text is placed
    // as it is, its content texts escaped by the writer.
    UtData store;
    store.OpenContainer(nullptr, S("tsOther"), false);
    UtDict* questions = store.OpenContainer(nullptr, S("tsSeqContent"), false);
    ASSERT_NE(questions, nullptr);
    // Must come out escaped once: a second pass over the finished text would turn "&lt;" into
    // "&amp;lt;".
    store.SetValueByName(questions, S("SkillAddress"), UtVariant(S("a<b&c")), 0);
    TrReplyProperties properties;
    UtVariant pointer;
    pointer.SetVoidPtr(&store);
    properties.Set(S("Content"), pointer);
    EXPECT_EQ(Xml("AckGetContent", properties),
              "<TUTRECMsg><msg>AckGetContent</msg><Content><tsSeqContent>"
              "<SkillAddress>a&lt;b&amp;c</SkillAddress></tsSeqContent></Content></TUTRECMsg>");
}

TEST(TrMessageCodec, LongMessagesAreWrittenWhole) {
    // Two hundred questions in the Lingo form.
    UtData store;
    UtDict* questions = store.OpenContainer(nullptr, S("tsMCContent"), false);
    ASSERT_NE(questions, nullptr);
    for (int32_t row = 0; row < 200; ++row) {
        store.SetValueByName(questions, S("Level"), UtVariant(uint32_t(row)), row);
        store.SetValueByName(questions, S("SkillAddress"), UtVariant(S("1.2.3.4")), row);
    }
    TrReplyProperties packet;
    UtVariant pointer;
    pointer.SetVoidPtr(&store);
    packet.Set(S("Content"), pointer);
    uint32_t size = 0;
    // Built for its size alone, as the measure for the decoded length, and freed at once.
    void* record = RsDictResBuild(store.GetRootContainer(), UtEndianGetConverter(2, 0), &size);
    ASSERT_NE(record, nullptr);
    R0MemFree(record);
    const std::string lingo = Lingo("AckGetContent", packet);
    const size_t prefix = std::string("[#msg: \"AckGetContent\", #Content: \"").size();
    ASSERT_GT(lingo.size(), prefix + 2);
    EXPECT_EQ(Base64Decode(lingo.substr(prefix, lingo.size() - prefix - 2)).size(), size);
    EXPECT_GT(size, 200u * 8u);

    // The same two hundred questions in the XML form, every one of them.
    std::string expected;
    // Each row becomes an element of its own. SkillAddress stands before Level although Level was
    // set first, and an empty tsBase ends each question.
    for (int32_t row = 0; row < 200; ++row)
        expected += "<tsMCContent><SkillAddress>1.2.3.4</SkillAddress><Level>" +
                    std::to_string(row) + "</Level><tsBase></tsBase></tsMCContent>";
    EXPECT_EQ(Xml("AckGetContent", packet),
              "<TUTRECMsg><msg>AckGetContent</msg><Content>" + expected + "</Content></TUTRECMsg>");

    // A text far above 0x20000 characters, into the encoder's own string.
    const std::string longText(0x30000, 'x');
    TrReplyProperties text;
    text.Set(S("Text"), UtVariant(S(longText)));
    // With a null output the encoder returns a string of its own. The encoder object is a
    // temporary that is gone after this statement, so the string must not live inside it.
    UtString* own = TrXmlMessageEncoder().EncodeMessagePacket(S("M"), text, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(StringText(*own), "<TUTRECMsg><msg>M</msg><Text>" + longText + "</Text></TUTRECMsg>");
}

TEST(TrMessageCodec, TheEncodersOwnStringsOutliveALevelHeap) {
    TrReplyProperties properties;
    properties.Set(S("Text"), UtVariant(S(std::string(300, 'y'))));
    const R0HeapIndex previous = R0MemGetCurrentHeap();
    // Only the two encodings run with heap 1 as the current heap. Their strings and character
    // buffers must still come from heap 0, or the reset of heap 1 below would pull them away while
    // the pointers are in use.
    R0MemSetCurrentHeap(1);
    UtString* lingo = TrLingoMessageEncoder().EncodeMessagePacket(S("M"), properties, nullptr);
    UtString* xml = TrXmlMessageEncoder().EncodeMessagePacket(S("M"), properties, nullptr);
    R0MemSetCurrentHeap(previous);
    ASSERT_NE(lingo, nullptr);
    ASSERT_NE(lingo, xml);
    EXPECT_EQ(R0MemGetBlockHeap(lingo), 0u);
    EXPECT_EQ(R0MemGetBlockHeap(UtStrGetRawChars(lingo->Buffer(), nullptr)), 0u);
    EXPECT_EQ(R0MemGetBlockHeap(UtStrGetRawChars(xml->Buffer(), nullptr)), 0u);
    R0MemHeapReset(1);

    // The next encoding of the same form overwrites the same string.
    TrReplyProperties none;
    EXPECT_EQ(TrLingoMessageEncoder().EncodeMessagePacket(S("N"), none, nullptr), lingo);
    EXPECT_EQ(StringText(*lingo), "[#msg: \"N\"]");
    EXPECT_EQ(StringText(*xml),
              "<TUTRECMsg><msg>M</msg><Text>" + std::string(300, 'y') + "</Text></TUTRECMsg>");
}

TEST(TrMessageCodec, DecodedEntries) {
    struct Case {
        const char* body;
        const char* name;
        uint32_t type;
        int32_t number;
        const char* text;
    };
    // Plain digits become a number, leading zeros included, and too large ones stop at 2147483647;
    // an empty element is 0. A sign or blank makes it a string. An element ends at the first "</"
    // after it, so the nested case keeps the inner opening tag and the 1. Entities are replaced
    // once, so "&amp;lt;" becomes "&lt;", and "&nbsp;" stays as it is.
    const Case cases[] = {
        {"<msg>GetLesson</msg>", "msg", UT_TYPE_STRING, 0, "GetLesson"},
        {"<RecordIdx>3</RecordIdx>", "RecordIdx", UT_TYPE_SLONG, 3, nullptr},
        {"<RecordIdx>-1</RecordIdx>", "RecordIdx", UT_TYPE_STRING, 0, "-1"},
        {"<Value></Value>", "Value", UT_TYPE_SLONG, 0, nullptr},
        {"<Value>2147483647</Value>", "Value", UT_TYPE_SLONG, 2147483647, nullptr},
        {"<Value>99999999999</Value>", "Value", UT_TYPE_SLONG, 2147483647, nullptr},
        {"<Value>007</Value>", "Value", UT_TYPE_SLONG, 7, nullptr},
        {"<Value> 7</Value>", "Value", UT_TYPE_STRING, 0, " 7"},
        {"<a><b>1</b></a>", "a", UT_TYPE_STRING, 0, "<b>1"},
        {"<v>a&lt;b</v>", "v", UT_TYPE_STRING, 0, "a<b"},
        {"<v>&amp;lt;&quot;&apos;&gt;&nbsp;&</v>", "v", UT_TYPE_STRING, 0, "&lt;\"'>&nbsp;&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        UtDict out;
        ASSERT_TRUE(
            TrParseXmlMessage(S(std::string("x<TUTRECMsg>") + c.body + "</TUTRECMsg>y"), &out));
        EXPECT_EQ(out.GetCount(), 1u);
        ASSERT_EQ(out.GetType(Key(c.name)), c.type);
        if (c.type == UT_TYPE_SLONG)
            EXPECT_EQ(out[Key(c.name)].GetS32(), c.number);
        else
            EXPECT_EQ(StringText(out[Key(c.name)].GetUtString()), c.text);
    }
}

TEST(TrMessageCodec, RepeatedAndMalformedElements) {
    UtDict out;
    // A later element of the same kind replaces the earlier; another kind keeps it.
    ASSERT_TRUE(TrParseXmlMessage(
        S("<TUTRECMsg><n>1</n><n>2</n><s>x</s><s>3</s><t>4</t><t>y</t></TUTRECMsg>"), &out));
    // n holds a number twice, so the later 2 wins. s keeps its string against the number 3, and t
    // keeps its number 4 against the string y.
    EXPECT_EQ(out[Key("n")].GetS32(), 2);
    EXPECT_EQ(StringText(out[Key("s")].GetUtString()), "x");
    EXPECT_EQ(out[Key("t")].GetS32(), 4);

    // The parse ends at a "<" without a later "</"; earlier entries stay.
    ASSERT_TRUE(TrParseXmlMessage(S("<TUTRECMsg><msg>A</msg><Broken></TUTRECMsg>"), &out));
    // The count of 1 shows both that Broken added nothing and that n, s and t from the parse
    // before are gone.
    EXPECT_EQ(out.GetCount(), 1u);
    EXPECT_EQ(StringText(out[Key("msg")].GetUtString()), "A");

    // An element without a name is passed over; the output is emptied first.
    ASSERT_TRUE(TrParseXmlMessage(S("<TUTRECMsg><>1</><k>2</k></TUTRECMsg>"), &out));
    EXPECT_EQ(out.GetCount(), 1u);
    EXPECT_EQ(out[Key("k")].GetS32(), 2);
}

TEST(TrMessageCodec, TextsThatAreNoMessageAreRefused) {
    const char* texts[] = {
        "<msg>GetLesson</msg>",                 // no root element
        "<TUTRECMsg><msg>GetLesson</msg>",      // no closing root
        "</TUTRECMsg><TUTRECMsg><msg>A</msg>",  // closing only before the opening
        "<TUTRECMsg></TUTRECMsg>",              // nothing inside
        "<TUTRECMsg><Key>A</Key></TUTRECMsg>",  // no "msg"
        "<TUTRECMsg><msg>12</msg></TUTRECMsg>", // "msg" is no string
        "",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TraceCapture trace;
        UtDict out;
        out[Key("old")].SetU32(1);
        EXPECT_FALSE(DecodeMessage(S(text), TrParseXmlMessage, &out));
        EXPECT_TRUE(Traced(trace, "DecodeMessage()"));
    }
    UtDict out;
    // A null parser and a null output are refused like a bad text; the same out then serves a good
    // message.
    EXPECT_FALSE(DecodeMessage(S("<TUTRECMsg><msg>A</msg></TUTRECMsg>"), nullptr, &out));
    EXPECT_FALSE(
        DecodeMessage(S("<TUTRECMsg><msg>A</msg></TUTRECMsg>"), TrParseXmlMessage, nullptr));
    EXPECT_FALSE(TrParseXmlMessage(S("<TUTRECMsg><msg>A</msg></TUTRECMsg>"), nullptr));

    ASSERT_TRUE(
        DecodeMessage(S("<TUTRECMsg><msg>GetLesson</msg></TUTRECMsg>"), TrParseXmlMessage, &out));
    EXPECT_EQ(StringText(out[Key("msg")].GetUtString()), "GetLesson");
}

TEST(TrMessageCodec, TheNativeEncodingIsGivenBackOnEveryPath) {
    Utf16Native utf16;
    TrReplyProperties properties;
    // The unsupported float sends the encoder through its leaving-out path, which must give the
    // encoding back too.
    properties.Set(S("Float"), UtVariant(1.5f));
    // A UTF-16 text is written as 8-bit text.
    properties.Set(S("Name"), UtVariant(UtString(u"\u00e9l\u00e8ve", R0_TEXT_UTF16)));
    UtString out;
    TrLingoMessageEncoder().EncodeMessagePacket(S("M"), properties, &out);
    EXPECT_EQ(UtStrGetNativeEncoding(), uint32_t(R0_TEXT_UTF16));
    uint32_t encoding = 99;
    const char* raw = UtStrGetRawChars(out.Buffer(), &encoding);
    EXPECT_EQ(encoding, uint32_t(R0_TEXT_ANSI));
    // Each accented letter is one byte, 0xe9 or 0xe8, and Float is missing.
    EXPECT_EQ(std::string(raw), "[#msg: \"M\", #Name: \"\xe9l\xe8ve\"]");

    TrXmlMessageEncoder().EncodeMessagePacket(S("M"), properties, &out);
    EXPECT_EQ(UtStrGetNativeEncoding(), uint32_t(R0_TEXT_UTF16));
    UtDict dict;
    EXPECT_TRUE(DecodeMessage(S("<TUTRECMsg><msg>A</msg></TUTRECMsg>"), TrParseXmlMessage, &dict));
    EXPECT_EQ(UtStrGetNativeEncoding(), uint32_t(R0_TEXT_UTF16));
    // Two refusals at different points: the first text has nothing inside the root, the second has
    // an entry but lacks "msg".
    EXPECT_FALSE(DecodeMessage(S("<TUTRECMsg></TUTRECMsg>"), TrParseXmlMessage, &dict));
    EXPECT_EQ(UtStrGetNativeEncoding(), uint32_t(R0_TEXT_UTF16));
    EXPECT_FALSE(DecodeMessage(S("<TUTRECMsg><k>1</k></TUTRECMsg>"), TrParseXmlMessage, &dict));
    EXPECT_EQ(UtStrGetNativeEncoding(), uint32_t(R0_TEXT_UTF16));
}

} // namespace
