#include "engine/util/ut_dict.h"

UtDict& UtDict::operator=(const UtDict& other) {
    if (this != &other) {
        Map copy(other.m_map);
        m_map.swap(copy);
    }
    return *this;
}

uint32_t UtDict::GetType(UtKeyId key) const {
    ConstIterator it = m_map.find(key);
    return it == m_map.end() ? UT_TYPE_NONE : it->second.GetType();
}
