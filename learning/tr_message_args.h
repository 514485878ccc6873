// The arguments of a request from a learning activity: the entries of the
// decoded message, looked up by the key ids of their names.
//
// The decoder keeps only texts of plain digits as numbers, so "-1" arrives
// as a text. An integer argument is therefore read from a signed or
// unsigned 32-bit entry (as its signed 32-bit value) or from a text that is
// an optional minus sign followed by decimal digits within the signed
// 32-bit range. Anything else is not a number: arguments that select data
// refuse the request on it; flags and modes read it as 0.
#pragma once

#include "engine/util/ut_key.h"

#include <cstdint>

class UtDict;
class UtString;
class UtVariant;

enum TrArgResult : int32_t {
    TR_ARG_READ = 0,        // the value was read
    TR_ARG_ABSENT = -1,     // no entry: the default stands
    TR_ARG_NOT_NUMBER = -2, // an entry that reads as no number
};

// An optional "-" and then 1 to n decimal digits within the signed 32-bit
// range; nothing else (no sign "+", no spaces).
bool TrParseSignedDecimal(const UtString& text, int32_t* out);

class TrMessageArgs {
  public:
    explicit TrMessageArgs(const UtDict& request) : m_request(request) {}

    // The request's "msg" text; false (out emptied) when it has none.
    bool GetMessageName(UtString* out) const;
    // The entry of the name, or null.
    const UtVariant* Find(const char* name) const;
    const UtVariant* Find(UtKeyId key) const;

    // An integer argument; out keeps its value unless the result is
    // TR_ARG_READ.
    TrArgResult ReadInt(const char* name, int32_t* out) const;
    TrArgResult ReadInt(UtKeyId key, int32_t* out) const;
    // A flag or mode: the fallback when absent, 0 when it is no number.
    int32_t ReadMode(const char* name, int32_t fallback) const;
    // A text argument: a string as it is, a number as its decimal text.
    // False (out unchanged) when absent or of another type.
    bool ReadText(const char* name, UtString* out) const;
    bool ReadText(UtKeyId key, UtString* out) const;

  private:
    const UtDict& m_request;
};
