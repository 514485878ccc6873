// Records what a record keeper sends a learning activity: Send is the
// connection's send callback, with the recorder as its context.
#pragma once

#include "engine/util/ut_string.h"

#include <string>
#include <vector>

class ActivityMessageRecorder {
  public:
    static void Send(const UtString& text, void* context) {
        UtString copy(text);
        static_cast<ActivityMessageRecorder*>(context)->m_messages.emplace_back(
            UtStrGetChars(copy.Buffer()), UtStrGetLength(copy.Buffer()));
    }

    const std::vector<std::string>& Messages() const { return m_messages; }
    // The last message, or "" when none was sent.
    std::string Last() const { return m_messages.empty() ? std::string() : m_messages.back(); }
    size_t Count() const { return m_messages.size(); }
    void Clear() { m_messages.clear(); }

  private:
    std::vector<std::string> m_messages;
};
