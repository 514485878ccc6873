#include "game/shell/gs_standin_report.h"

#include "engine/platform/r0_memory.h"

#include <cstring>

namespace {

GsStandinObserver g_observer = nullptr;

struct Answer {
    const char* name;
    intptr_t value;
};
constexpr uint32_t kAnswerRoom = 32;
Answer g_answers[kAnswerRoom] = {};
uint32_t g_answerCount = 0;

Answer* Find(const char* name) {
    for (uint32_t i = 0; i < g_answerCount; ++i)
        if (std::strcmp(g_answers[i].name, name) == 0)
            return &g_answers[i];
    return nullptr;
}

} // namespace

GsStandinObserver GsSetStandinObserver(GsStandinObserver observer) {
    const GsStandinObserver previous = g_observer;
    g_observer = observer;
    return previous;
}

void GsStandinReport(const char* name, const void* subject, int32_t argument) {
    if (g_observer == nullptr)
        return;
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    g_observer(GsStandinCall{name, subject, argument});
    R0MemSetCurrentHeap(heap);
}

void GsStandinSetAnswer(const char* name, intptr_t value) {
    if (Answer* answer = Find(name)) {
        answer->value = value;
        return;
    }
    // Once 32 names are held, a new one is ignored without notice.
    if (g_answerCount < kAnswerRoom)
        g_answers[g_answerCount++] = Answer{name, value};
}

intptr_t GsStandinAnswer(const char* name, intptr_t absent) {
    const Answer* answer = Find(name);
    return answer != nullptr ? answer->value : absent;
}

void GsStandinClearAnswers() {
    g_answerCount = 0;
}
