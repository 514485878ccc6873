// Engagement with characters.
#pragma once

#include <cstdint>

class ObBase;

// Engagement reasons: a conversation, one line.
constexpr uint32_t GS_ENGAGE_CONVERSATION = 2;
constexpr uint32_t GS_ENGAGE_LINE = 3;

class EngagementInterface {
  public:
    // Engages the character for the reason (the line for reason 3, else -1).
    void StartEngagement(ObBase* character, uint32_t reason, uint32_t line);
    // The engaged character, or null.
    ObBase* GetCharacter() const;
    // The name key of the index-th item the engaged character wishes to be
    // given (the running delivery tasks' items), -1 after the last.
    uint32_t GetWishedItem(int32_t index) const;
    // The character took a delivered item: the engagement is marked
    // delivered and says the task's answer line, or its thanks.
    void AnswerDelivery();
    // The character refuses the item: the engagement awaits the reaction
    // animation and says its refuse line.
    void RefuseDelivery(uint32_t reaction);
    // A character is engaged (starting, in conversation or saying a line).
    bool IsEngaged() const;
    // Ends the running engagement.
    void EndEngagement();
    // A voice-channel event while an engagement runs.
    void OnVoiceEvent(uint32_t event, uint32_t soundId, uint32_t value1, uint32_t value2);
    // Every frame, from the in-world interface's world procedure.
    void Update();
    // Plays the line on the voice channel with the character's talking
    // animation; a remembered line is kept as the last one said.
    void PlayVoice(uint32_t line, bool skippable, bool remember);
    // The character stops its talking animation (the event is not used).
    void StopTalking(uint32_t eventKind);
    // Starts the conversation anew for the quest's new situation.
    void BeginConversation();

    // The reason of the start, which becomes the state when the character
    // is ready.
    uint32_t reason = 0;
    // 0 idle, 1 starting, 2 conversation, 3 single line.
    int32_t state = 0;
    // The next start request while idle is dropped once.
    bool skipNextStart = false;
    // A line the engagement was asked to say, -1 none.
    uint32_t requestedLine = 0xFFFFFFFF;
};

// The area's engagement interface, null outside an outdoor area.
extern EngagementInterface* CurrentEngagementInterface;
