/*
 * Turns replies into message text for two platforms, and incoming XML text back into a dictionary.
 * Both encoders run through Encode, which writes the message name, then the properties whose name
 * and value can be written, with Form choosing the syntax at each step. In the other direction,
 * DecodeMessage runs the parser it is given and then insists on a string under "msg". The byte
 * handling needs an 8-bit native encoding: Encode, TrLingoQuote and DecodeMessage set it with a
 * scope object, while TrParseXmlMessage leaves that to its caller.
 */
#include "learning/tr_message_codec.h"

#include "engine/platform/r0_base64.h"
#include "engine/platform/r0_memory.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/cm_content_xml.h"
#include "learning/tr_reply_properties.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The native encoding is 8-bit while in scope; the previous one comes back
// on every path.
class NativeEncodingScope {
  public:
    NativeEncodingScope() : m_previous(UtStrGetNativeEncoding()) {
        UtStrSetNativeEncoding(R0_TEXT_ANSI);
    }
    ~NativeEncodingScope() { UtStrSetNativeEncoding(m_previous); }
    NativeEncodingScope(const NativeEncodingScope&) = delete;
    NativeEncodingScope& operator=(const NativeEncodingScope&) = delete;

  private:
    uint32_t m_previous;
};

// The string's text as 8-bit bytes (the native encoding is 8-bit here).
std::string Text(const UtString& s) {
    UtString copy(s);
    const char* chars = UtStrGetChars(copy.Buffer());
    return std::string(chars, UtStrGetLength(copy.Buffer()));
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A letter or "_", then letters, digits and "_".
bool IsIdentifier(const std::string& name) {
    // Names go into the output unescaped, as a Lingo symbol or an XML tag, so a space, a "<" or a
    // leading digit would break the syntax of the whole message.
    if (name.empty() || !IsLetter(name[0]))
        return false;
    for (char c : name)
        if (!IsLetter(c) && !IsDigit(c))
            return false;
    return true;
}

// A Lingo string literal has no escape for a double quote, so the text is altered to fit: a double
// quote becomes an apostrophe and control bytes become spaces. The receiver cannot undo this.
// Bytes from 0x80 up pass through unchanged.
void AppendLingoString(std::string* out, const std::string& text) {
    out->push_back('"');
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"')
            out->push_back('\'');
        else if ((byte >= 0x01 && byte <= 0x1F) || byte == 0x7F)
            out->push_back(' ');
        else
            out->push_back(c);
    }
    out->push_back('"');
}

// Only element text is written through here, so quotes need no entity. Ampersands that already
// belong to an entity are escaped again, which lets Unescape give back exactly the original text.
void AppendXmlText(std::string* out, const std::string& text) {
    for (char c : text) {
        if (c == '&')
            out->append("&amp;");
        else if (c == '<')
            out->append("&lt;");
        else if (c == '>')
            out->append("&gt;");
        else
            out->push_back(c);
    }
}

void AppendNumber(std::string* out, int32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    out->append(digits);
}

// Base64 of the store's root container as a big-endian flat record; false
// when it cannot be made (nothing appended then).
bool AppendRecordBase64(std::string* out, const UtData& store) {
    uint32_t size = 0;
    void* record = RsDictResBuild(store.GetRootContainer(), UtEndianGetConverter(2, 0), &size);
    if (record == nullptr)
        return false;
    bool written = false;
    // Counts whose text would not fit a 32-bit signed size are refused.
    if (size > 0 && size <= 0x5FFFFFFFu) {
        const uint32_t textSize = R0Base64EncodedSize(size, 0);
        char* text = static_cast<char*>(R0MemAlloc(textSize));
        if (text != nullptr) {
            const int32_t length =
                R0Base64Encode(record, int32_t(size), 0, text, int32_t(textSize));
            // Appending waits for a positive length, so a failed encoding leaves out as it was;
            // the scratch text and the record are freed either way.
            if (length > 0) {
                out->append(text, uint32_t(length));
                written = true;
            }
            R0MemFree(text);
        }
    }
    R0MemFree(record);
    return written;
}

// The XML of the store's first content packet container (empty without one).
std::string RecordXml(UtData* store) {
    using Writer = void (*)(UtData*, UtString*);
    struct Packet {
        const char* name;
        Writer writer;
    };
    static const Packet kPackets[] = {{"tsMCContent", WriteMCContentXml},
                                      {"tsSeqContent", WriteSeqContentXml},
                                      {"tsBasicContent", WriteBasicContentXml}};
    Writer writer = nullptr;
    UtData::UtContainerIterator* children = store->CreateContainerIterator(nullptr);
    if (children == nullptr)
        return std::string();
    for (children->First(); writer == nullptr && !children->IsDone(); children->Next()) {
        UtString name;
        children->GetName(&name);
        const std::string text = Text(name);
        for (const Packet& packet : kPackets)
            if (text == packet.name)
                writer = packet.writer;
    }
    // The search stops at the first child whose name is in the table, and the iterator is given
    // back before the early return and before the writer receives the same store.
    store->DestroyContainerIterator(children);
    if (writer == nullptr)
        return std::string();
    UtString xml;
    writer(store, &xml);
    return Text(xml);
}

enum class Form { Lingo, Xml };

// The text of the property's value in the form, or false when the property
// is left out.
bool ValueText(Form form, const UtVariant& value, std::string* out) {
    switch (value.GetType()) {
    case UT_TYPE_ULONG:
        // Unsigned values are written by their signed 32-bit reading: 4294967295 goes out as -1,
        // the value TrMessageArgs::ReadInt also gives for such an entry.
        AppendNumber(out, int32_t(value.GetU32Const()));
        return true;
    case UT_TYPE_SLONG:
        AppendNumber(out, value.GetS32Const());
        return true;
    case UT_TYPE_STRING:
        if (form == Form::Lingo)
            AppendLingoString(out, Text(value.GetUtString()));
        else
            AppendXmlText(out, Text(value.GetUtString()));
        return true;
    case UT_TYPE_VOIDPTR: {
        UtData* store = static_cast<UtData*>(value.GetVoidPtr());
        if (store == nullptr)
            return false;
        // XML carries a store as nested markup, and a store without a known packet still counts as
        // written, giving an empty element. Lingo carries the whole root container as quoted
        // Base64, and a failure there drops the property.
        if (form == Form::Xml) {
            out->append(RecordXml(store));
            return true;
        }
        std::string base64;
        if (!AppendRecordBase64(&base64, *store)) {
            UtDebugPrint("R0Base64Encode failed! UtData not included in encoded message.\n");
            return false;
        }
        out->push_back('"');
        out->append(base64);
        out->push_back('"');
        return true;
    }
    default:
        UtDebugPrint("EncodeMessagePacket - unsupported type\n");
        return false;
    }
}

// The form's own string, made on heap 0 so that no level heap's reset can
// take its characters.
UtString* OwnString(Form form) {
    // Each form has one string that is reused for the rest of the program, so a result returned
    // from here is overwritten by the next Encode call of the same form that passes no output.
    static UtString* strings[2] = {nullptr, nullptr};
    UtString*& own = strings[form == Form::Lingo ? 0 : 1];
    if (own == nullptr) {
        const uint32_t heap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(0);
        own = new UtString;
        R0MemSetCurrentHeap(heap);
    }
    return own;
}

// A message "done" with a property score of 5 becomes [#msg: "done", #score: 5] in Lingo. The
// result is the caller's output when one is passed, otherwise the form's shared string, which the
// caller must not delete.
UtString* Encode(Form form, const UtString& messageName, const TrReplyProperties& properties,
                 UtString* output) {
    NativeEncodingScope encoding;
    std::string text;
    if (form == Form::Lingo) {
        text.append("[#msg: ");
        AppendLingoString(&text, Text(messageName));
    } else {
        text.append("<TUTRECMsg><msg>");
        AppendXmlText(&text, Text(messageName));
        text.append("</msg>");
    }
    for (uint32_t i = 0; i < properties.GetCount(); ++i) {
        const std::string name = Text(properties.GetName(i));
        if (!IsIdentifier(name)) {
            UtDebugPrint("EncodeMessagePacket - property name left out: %s\n", name.c_str());
            continue;
        }
        // The value is built apart from the text, so a property that ValueText leaves out leaves
        // no name or opening tag behind.
        std::string value;
        if (!ValueText(form, properties.GetValue(i), &value))
            continue;
        if (form == Form::Lingo) {
            text.append(", #").append(name).append(": ").append(value);
        } else {
            text.append("<").append(name).append(">").append(value);
            text.append("</").append(name).append(">");
        }
    }
    text.append(form == Form::Lingo ? "]" : "</TUTRECMsg>");

    const bool own = output == nullptr;
    if (own)
        output = OwnString(form);
    // Filling the shared string can allocate its characters, so heap 0 must be current here too,
    // not only when the object is made. A caller's own output is filled under whichever heap is
    // already current.
    const uint32_t heap = R0MemGetCurrentHeap();
    if (own)
        R0MemSetCurrentHeap(0);
    UtStrClear(output->Buffer());
    UtStrSetBytes(output->Buffer(), text.data(), uint32_t(text.size()), R0_TEXT_ANSI);
    if (own)
        R0MemSetCurrentHeap(heap);
    return output;
}

// Undoes the five predefined entities; any other "&" stays as it is.
std::string Unescape(std::string_view text) {
    static const struct {
        std::string_view entity;
        char c;
    } kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& e : kEntities) {
                if (text.compare(i, e.entity.size(), e.entity) == 0) {
                    out.push_back(e.c);
                    // The index moves to the entity's last character and the loop's own step
                    // passes it. Replaced text is not examined again, so an escaped ampersand
                    // followed by "lt;" stays the text "&lt;" and does not become "<".
                    i += e.entity.size() - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out.push_back(text[i]);
    }
    return out;
}

// Decimal digits only (empty included) as a number saturated at 2147483647.
bool DigitValue(std::string_view text, int32_t* value) {
    // Saturating after each digit keeps the number at most 2147483647 before the next
    // multiplication, so no length of text can overflow 64 bits. "007" gives 7, "99999999999"
    // gives 2147483647 and an empty text gives 0, while "-1" fails and leaves value untouched.
    int64_t number = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        number = number * 10 + (c - '0');
        if (number > 2147483647)
            number = 2147483647;
    }
    *value = int32_t(number);
    return true;
}

} // namespace

std::string TrLingoQuote(const UtString& text) {
    NativeEncodingScope encoding;
    std::string out;
    AppendLingoString(&out, Text(text));
    return out;
}

UtString* TrLingoMessageEncoder::EncodeMessagePacket(const UtString& messageName,
                                                     const TrReplyProperties& properties,
                                                     UtString* output) const {
    return Encode(Form::Lingo, messageName, properties, output);
}

UtString* TrXmlMessageEncoder::EncodeMessagePacket(const UtString& messageName,
                                                   const TrReplyProperties& properties,
                                                   UtString* output) const {
    return Encode(Form::Xml, messageName, properties, output);
}

// The encoders are shared statics that the caller must not delete. A platform other than these two
// gives null, which the caller has to check for.
const TrMessageEncoder* TrGetMessageEncoder(UtKeyId platform) {
    static const TrLingoMessageEncoder lingo;
    static const TrXmlMessageEncoder xml;
    if (platform == UtDictKeyFromName("Director"))
        return &lingo;
    if (platform == UtDictKeyFromName("Flash"))
        return &xml;
    return nullptr;
}

bool TrParseXmlMessage(const UtString& text, UtDict* out) {
    if (out == nullptr)
        return false;
    // Clearing comes first, so a failure below leaves an empty dictionary and not the entries of
    // an earlier message.
    out->Clear();
    const std::string all = Text(text);
    static constexpr std::string_view kOpen = "<TUTRECMsg>";
    static constexpr std::string_view kClose = "</TUTRECMsg>";
    const size_t open = all.find(kOpen);
    if (open == std::string::npos)
        return false;
    const size_t start = open + kOpen.size();
    const size_t end = all.find(kClose, start);
    if (end == std::string::npos)
        return false;
    const std::string_view body = std::string_view(all).substr(start, end - start);

    size_t p = 0;
    // An element runs from its "<" to the next "</", whatever name that closing tag carries, so
    // elements are read flat, without nesting. When the body begins with a msg element holding Hi,
    // lt is 0, close is 7 and element is "msg>Hi"; p becomes 9, inside the closing tag, and the
    // next search for "<" skips the rest of it.
    while (p < body.size()) {
        const size_t lt = body.find('<', p);
        if (lt == std::string_view::npos)
            break;
        const size_t close = body.find("</", lt + 1);
        if (close == std::string_view::npos)
            break;
        const std::string_view element = body.substr(lt + 1, close - lt - 1);
        p = close + 2;
        const size_t gt = element.find('>');
        // Without a ">" the element has no name to store under.
        if (gt == std::string_view::npos || gt == 0)
            continue;
        const std::string_view name = element.substr(0, gt);
        const std::string_view valueText = element.substr(gt + 1);
        // A name met twice writes to the same entry again, so the last value stands. Lookups by
        // name find the entry only as long as UtDictKeyFromName yields this same checksum.
        UtVariant& entry = (*out)[UtCrc32(name.data(), uint32_t(name.size()))];
        int32_t number = 0;
        if (DigitValue(valueText, &number)) {
            entry.SetS32(number);
        } else {
            const std::string value = Unescape(valueText);
            UtString s;
            UtStrSetBytes(s.Buffer(), value.data(), uint32_t(value.size()), R0_TEXT_ANSI);
            entry.SetString(s);
        }
    }
    return out->GetCount() > 0;
}

bool DecodeMessage(const UtString& text, TrMessageParser parse, UtDict* out) {
    NativeEncodingScope encoding;
    if (parse == nullptr || out == nullptr || !parse(text, out)) {
        UtDebugPrint("DecodeMessage() failed\n");
        return false;
    }
    // The XML parser stores an empty or all-digit message name as a number, so such a message is
    // refused here. The parsed entries are still in out at this point, so callers must go by the
    // result and not by the contents.
    if (out->GetType(UtDictKeyFromName("msg")) != UT_TYPE_STRING) {
        UtDebugPrint("DecodeMessage() - Not a valid message\n");
        return false;
    }
    return true;
}
