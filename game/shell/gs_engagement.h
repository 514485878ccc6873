// Engagement with characters.
#pragma once

#include <cstdint>

class EngagementInterface {
  public:
    // A character is engaged (starting, in conversation or saying a line).
    bool IsEngaged() const;
    // Ends the running engagement.
    void EndEngagement();
};

// The area's engagement interface, null outside an outdoor area.
extern EngagementInterface* CurrentEngagementInterface;
