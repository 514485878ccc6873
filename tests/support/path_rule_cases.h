// The cases of the one rule for names that become part of a path, shared by
// the tests of every place that takes such a name, so that all of them are
// seen to follow the same rule.
#pragma once

#include <string>
#include <vector>

struct PathRuleCase {
    std::string text;
    bool name;     // a safe component (R0NameIsSafeComponent)
    bool path;     // a path that stays inside (R0PathIsInside)
    bool location; // taken as a location's relative path (R0LocNativeRelative)
    // Whether the text holds a NUL: places that take C strings cannot be
    // given it whole.
    bool HasNul() const { return text.find('\0') != std::string::npos; }
};

// Files that a path case names when it stays inside (for the places that
// open what they are given): "...", "a.txt", "d/b.txt" and the longest name.
inline std::vector<std::string> PathRuleFiles() {
    return {"...", "a.txt", "d/b.txt", std::string(255, 'n')};
}

inline const std::vector<PathRuleCase>& PathRuleCases() {
    static const std::vector<PathRuleCase> cases = {
        {"", false, false, true}, // a location's folder itself
        {".", false, false, false},
        {"..", false, false, false},
        {"...", true, true, true},
        {"a.txt", true, true, true},
        {"d/b.txt", false, true, true},
        {"d\\b.txt", false, true, true},
        {"d/../a.txt", false, false, false},
        {"..\\a.txt", false, false, false},
        {"d/./b.txt", false, false, false},
        {"./a.txt", false, false, false},
        {"d//b.txt", false, false, true}, // a location drops the empty component
        {"/a.txt", false, false, true},   // absolute: a location takes it under its folder
        {"\\a.txt", false, false, true},
        {"d/", false, false, true}, // trailing separator: a location's folder itself
        {"c:a.txt", false, false, false},
        {"d/b:c", false, false, false},
        {std::string("a\0b", 3), false, false, false},
        {std::string(255, 'n'), true, true, true},
        {std::string(256, 'n'), false, false, false},
        {"d/" + std::string(256, 'n'), false, false, false},
    };
    return cases;
}
