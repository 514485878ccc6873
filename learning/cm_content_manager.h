// The managed content: the content data of the learning activities (problem
// sources, operator symbols, content items) and the archives that carry it.
#pragma once

#include <cstdint>

class UtData;
class UtDict;
class UtString;

class ContentManager {
  public:
    // Opens the content data (location, sub path or none, name); 0, or a
    // negative result when there is no content data.
    int32_t Initialize(uint32_t locationId, const UtString* subPath, const UtString& name,
                       bool openOnly);
    void Shutdown();
    // Converts the texts of the operator symbols to the given text encoding.
    void SetTextEncoding(uint32_t encoding);
    // The content data (read-only), or null before Initialize.
    UtData* GetContentData() const;
    // The child of parent (null: the root) by the content's name rule: name
    // + "_" + suffix with a suffix, else the exact name while exact names
    // hold, else the first child named name + "_" + anything of the kind
    // asked. Null when none.
    UtDict* FindContainer(UtDict* parent, const UtString& name, bool isDirectory,
                          const UtString* suffix);
    // The "tsSkill" container of a skill container, or null.
    UtDict* GetSkillContainer(UtDict* container);
};

// Copies content item id's "tsContentItem" into row of container (null: the
// root) of target, with its linked items when followLinks is set. False
// when an item cannot be loaded.
bool ResolveContentItem(uint32_t id, UtData* target, UtDict* container, uint32_t row,
                        bool followLinks);
// Resolves the content items a table of basic parameters names, row by row
// ("CI" and "CI List" values). False when one fails.
bool ResolveBasicParams(UtData* table);

// Loads the content archives; -3008 when their list is missing, else the
// result of the last load.
int32_t LoadContentResources();
