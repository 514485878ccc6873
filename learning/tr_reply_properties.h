// The properties of a reply to a learning activity: names with values, in
// the order they were added, each name once. The message codec writes them.
#pragma once

#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

#include <cstdint>
#include <utility>
#include <vector>

class TrReplyProperties {
  public:
    // Adds the property at the end, or replaces the value of the property of
    // that name in its place.
    void Set(const UtString& name, const UtVariant& value);
    // The property's value, or null.
    const UtVariant* Find(const UtString& name) const;
    uint32_t GetCount() const { return uint32_t(m_properties.size()); }
    const UtString& GetName(uint32_t index) const { return m_properties[index].first; }
    const UtVariant& GetValue(uint32_t index) const { return m_properties[index].second; }
    void Clear() { m_properties.clear(); }

  private:
    std::vector<std::pair<UtString, UtVariant>> m_properties;
};
