// Asking a multiple-choice generator for one question, as the packet writer
// does, and keeping what it made as plain text.
#pragma once

#include "learning/gen_mc.h"
#include "tests/support/string_text.h"

#include <algorithm>
#include <string>
#include <vector>

// One call of Generate and what it made.
struct Made {
    bool ok = false;
    std::string question;
    std::vector<std::string> correct, wrong;
    UtDict order;
};

struct Counts {
    uint32_t preferredCorrect = 1, minCorrect = 1, minDistracters = 0, preferredTotal = 1;
};

inline Made Ask(GenMC* gen, Counts c, bool unique = false) {
    Made m;
    const uint32_t distracterRoom = std::max(
        c.minDistracters, c.preferredTotal > c.minCorrect ? c.preferredTotal - c.minCorrect : 0);
    std::vector<UtString> correct(c.preferredCorrect), wrong(distracterRoom);
    const GenAnswerSlots slots{correct.data(), c.preferredCorrect, wrong.data(), distracterRoom};
    UtString question;
    uint32_t numCorrect = 0, numWrong = 0;
    m.ok = gen->Generate(&question, c.preferredCorrect, c.minCorrect, unique, slots, &numCorrect,
                         c.minDistracters, c.preferredTotal, &numWrong, &m.order);
    m.question = StringText(question);
    for (uint32_t i = 0; i < numCorrect; ++i)
        m.correct.push_back(StringText(correct[i]));
    for (uint32_t i = 0; i < numWrong; ++i)
        m.wrong.push_back(StringText(wrong[i]));
    return m;
}
