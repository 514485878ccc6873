// The voice prompt queue.
#pragma once

#include <cstdint>

class VoicePromptQueue {
  public:
    void Start();
    void Stop();
};

// The avatar's prompt queue in the current area, or null.
extern VoicePromptQueue* AvatarVoicePromptQueue;
