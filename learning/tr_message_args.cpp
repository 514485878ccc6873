/*
 * Reads typed arguments out of a decoded request. The object keeps only a reference to the
 * dictionary, so the dictionary must outlive it. The overloads that take a name turn it into a key
 * id and forward to the key overloads, which look the entry up and switch on its type. Integer
 * reads keep a missing entry apart from an unreadable one, and ReadMode builds its two defaults on
 * that difference.
 */
#include "learning/tr_message_args.h"

#include "engine/util/ut_dict.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

#include <cstdint>
#include <string>

bool TrParseSignedDecimal(const UtString& text, int32_t* out) {
    UtString copy(text);
    const std::string chars(UtStrGetChars(copy.Buffer()), UtStrGetLength(copy.Buffer()));
    size_t at = 0;
    const bool negative = !chars.empty() && chars[0] == '-';
    if (negative)
        at = 1;
    // An empty text and a lone "-" both end here, since neither leaves a digit to read.
    if (at == chars.size())
        return false;
    int64_t value = 0;
    for (; at < chars.size(); ++at) {
        const char c = chars[at];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // The bound is one past INT32_MAX so that the digits of -2147483648 get through before the
        // sign is applied; 2147483648 without a minus passes here and fails the range check below.
        // Stopping early also keeps a long run of digits from overflowing the 64-bit value.
        if (value > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    if (out != nullptr)
        *out = int32_t(value);
    return true;
}

bool TrMessageArgs::GetMessageName(UtString* out) const {
    const UtVariant* msg = Find("msg");
    if (msg == nullptr || msg->GetType() != UT_TYPE_STRING) {
        if (out != nullptr)
            *out = UtString();
        return false;
    }
    if (out != nullptr)
        *out = msg->GetUtString();
    return true;
}

const UtVariant* TrMessageArgs::Find(const char* name) const {
    return Find(UtDictKeyFromName(name));
}

const UtVariant* TrMessageArgs::Find(UtKeyId key) const {
    auto it = m_request.Find(key);
    return it != m_request.end() ? &it->second : nullptr;
}

TrArgResult TrMessageArgs::ReadInt(const char* name, int32_t* out) const {
    return ReadInt(UtDictKeyFromName(name), out);
}

TrArgResult TrMessageArgs::ReadInt(UtKeyId key, int32_t* out) const {
    const UtVariant* value = Find(key);
    if (value == nullptr)
        return TR_ARG_ABSENT;
    int32_t read = 0;
    switch (value->GetType()) {
    case UT_TYPE_SLONG:
        read = value->GetS32Const();
        break;
    case UT_TYPE_ULONG:
        // The bits are kept, so an unsigned 4294967295 reads as -1.
        read = int32_t(value->GetU32Const());
        break;
    case UT_TYPE_STRING:
        if (!TrParseSignedDecimal(value->GetUtString(), &read))
            return TR_ARG_NOT_NUMBER;
        break;
    default:
        return TR_ARG_NOT_NUMBER;
    }
    if (out != nullptr)
        *out = read;
    return TR_ARG_READ;
}

// With a fallback of 1, a missing entry gives 1, "abc" gives 0 and "-1" gives -1.
int32_t TrMessageArgs::ReadMode(const char* name, int32_t fallback) const {
    int32_t value = fallback;
    switch (ReadInt(name, &value)) {
    case TR_ARG_READ:
        return value;
    case TR_ARG_ABSENT:
        return fallback;
    case TR_ARG_NOT_NUMBER:
        break;
    }
    return 0;
}

bool TrMessageArgs::ReadText(const char* name, UtString* out) const {
    return ReadText(UtDictKeyFromName(name), out);
}

bool TrMessageArgs::ReadText(UtKeyId key, UtString* out) const {
    const UtVariant* value = Find(key);
    if (value == nullptr)
        return false;
    UtString text;
    switch (value->GetType()) {
    case UT_TYPE_STRING:
        text = value->GetUtString();
        break;
    case UT_TYPE_SLONG:
        text = UtString(value->GetS32Const());
        break;
    case UT_TYPE_ULONG:
        text = UtString(value->GetU32Const());
        break;
    default:
        return false;
    }
    if (out != nullptr)
        *out = text;
    return true;
}
