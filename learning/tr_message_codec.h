// Messages between the record keeper and the learning activities.
//
// A message is a name and named values (TrReplyProperties). Director
// activities receive it as a Lingo property list,
//   [#msg: "Name", #Key: 3, #Other: "text"]
// Flash activities as one XML element,
//   <TUTRECMsg><msg>Name</msg><Key>3</Key><Other>text</Other></TUTRECMsg>
// Values: unsigned and signed 32-bit numbers as "%d" (so 4294967295 is -1),
// strings as text, and a pointer to a UtData record store as the Base64 text
// of its big-endian flat record (Lingo) or as the XML of its first content
// packet container (XML). Other types and null pointers are left out, name
// included, with a trace.
//
// Text can never break the message: inside the Lingo quotes a double quote is
// written as an apostrophe and every control byte (0x01-0x1F, 0x7F) as a
// space; in XML "&", "<" and ">" are written as entities. A property name
// that is not an identifier (a letter or "_", then letters, digits and "_")
// could be written as neither a symbol nor an element name and is left out
// with a trace.
//
// Every call sets the process-wide native text encoding to 8-bit for its
// duration and gives the previous one back on every path. Output strings
// grow as needed; the text is 8-bit.
#pragma once

#include "engine/util/ut_key.h"

#include <cstdint>
#include <string>

class TrReplyProperties;
class UtDict;
class UtString;

class TrMessageEncoder {
  public:
    virtual ~TrMessageEncoder() = default;
    // Clears the output and writes the message into it. Without an output
    // the form's own string is used (made on heap 0, overwritten by the next
    // encoding of the same form). Returns the string written.
    virtual UtString* EncodeMessagePacket(const UtString& messageName,
                                          const TrReplyProperties& properties,
                                          UtString* output) const = 0;
};

// The Lingo property list of Director activities.
class TrLingoMessageEncoder final : public TrMessageEncoder {
  public:
    UtString* EncodeMessagePacket(const UtString& messageName, const TrReplyProperties& properties,
                                  UtString* output) const override;
};

// The XML element of Flash activities.
class TrXmlMessageEncoder final : public TrMessageEncoder {
  public:
    UtString* EncodeMessagePacket(const UtString& messageName, const TrReplyProperties& properties,
                                  UtString* output) const override;
};

// The encoder of an activity's platform: the key id of "Director" gives the
// Lingo form, of "Flash" the XML form; null for any other.
const TrMessageEncoder* TrGetMessageEncoder(UtKeyId platform);

// The text as a quoted Lingo string, by the rule above (8-bit).
std::string TrLingoQuote(const UtString& text);

// Turns a message text into a dictionary (emptied first); true when at least
// one entry was decoded.
using TrMessageParser = bool (*)(const UtString& text, UtDict* out);

// The XML decoder. The body between "<TUTRECMsg>" and the following
// "</TUTRECMsg>" is read element by element: from a "<" to the next "</",
// the name runs to the first ">" and the rest is the value (nested elements
// are not parsed). A value of decimal digits only (empty included) is stored
// as a signed 32-bit number, saturated at 2147483647; any other value as a
// string with "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;" undone. Entries
// are keyed by the key id of the name; a later element replaces an earlier
// one of the same kind, and one of the other kind keeps the earlier value.
// The parse ends at a "<" without a later "</" (what was read stays).
bool TrParseXmlMessage(const UtString& text, UtDict* out);

// Runs the parser with the native encoding 8-bit and checks that the result
// is a message: a string entry "msg". False (with a trace) otherwise.
bool DecodeMessage(const UtString& text, TrMessageParser parse, UtDict* out);
