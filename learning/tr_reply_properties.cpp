/*
 * Looks names up by a linear walk, which is how Set keeps each name single.
 */
#include "learning/tr_reply_properties.h"

void TrReplyProperties::Set(const UtString& name, const UtVariant& value) {
    for (auto& property : m_properties) {
        if (property.first == name) {
            property.second = value;
            return;
        }
    }
    m_properties.emplace_back(name, value);
}

// The pointer leads into the vector, so a later Set that adds a property can leave it dangling.
const UtVariant* TrReplyProperties::Find(const UtString& name) const {
    for (const auto& property : m_properties)
        if (property.first == name)
            return &property.second;
    return nullptr;
}
