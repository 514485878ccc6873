// Character definition texts: type definitions and motion definitions.
#include "engine/render/pr_char.h"

#include "engine/render/pr_core.h"
#include "engine/render/pr_file.h"
#include "engine/render/r0_memfile.h"
#include "engine/util/ut_debug.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns the text of character type and motion definitions into CHR_Type and CHR_MotionTable
// records, one keyword line at a time. ForEachLine cuts the text into lines, upper-cases the first
// word and hands both to the reader of the current call. The readers are small state machines:
// words such as MESH_LAYER, BBOXSEG, MOTION and EVENT_NUMBER move a cursor and later lines write
// to the record under it, so the order of lines matters. A line that fails its checks is reported
// through Ignored and reading goes on, except that an EVENT_NUMBER past the count ends the
// program. Unknown words pass silently.
constexpr int32_t LINE = 80;

// The first word of line upper-cased into word (63 characters at most).
void FirstWord(const char* line, char* word) {
    // Zeroed because sscanf stores nothing for a blank line; the word then comes out empty and
    // ForEachLine skips the line.
    char raw[CHR_NAME] = {};
    std::sscanf(line, "%63s", raw);
    PR_CopyUpper(word, raw, CHR_NAME);
}

// Exact, case-sensitive match. First words arrive upper-cased and so match in any case, but second
// words such as COLLISION or MED are compared as written and must be in capitals.
bool Is(const char* word, const char* keyword) {
    return std::strcmp(word, keyword) == 0;
}

void Ignored(const char* line) {
    UtDebugPrint("WARNING: Character definition line ignored: %s\n", line);
}

// The second word of the line into out (63 characters at most); false when
// there is none.
bool SecondWord(const char* line, char* out) {
    char skip[CHR_NAME];
    // Emptied first, so out is a terminated string even when there is no second word.
    out[0] = '\0';
    return std::sscanf(line, "%63s %63s", skip, out) == 2;
}

// %i takes the base from the prefix: 0x10 is 16 and 010 is 8. Without a number *a keeps its old
// value.
bool Int(const char* line, int32_t* a) {
    return std::sscanf(line, "%*s %i", a) == 1;
}
bool Float(const char* line, float* a) {
    return std::sscanf(line, "%*s %f", a) == 1;
}
bool Floats3(const char* line, float* a, float* b, float* c) {
    return std::sscanf(line, "%*s %f %f %f", a, b, c) == 3;
}
bool Vector(const char* line, PR_Vector3* v) {
    return Floats3(line, &v->x, &v->y, &v->z);
}

// Calls handle for every line but the one that reaches the end of the text.
template <class Handle> void ForEachLine(R0MemFile* text, Handle handle) {
    char line[LINE];
    while (text->position < text->size) {
        R0MemFileGets(line, LINE, text);
        char word[CHR_NAME];
        FirstWord(line, word);
        // Tested after the read, so a line that uses up the text is reported but not handled; the
        // last useful line needs further text behind it.
        if (text->position >= text->size) {
            if (word[0] != '\0')
                UtDebugPrint("WARNING: Last line of a character definition not read: %s\n", line);
            break;
        }
        if (word[0] != '\0')
            handle(word, line);
    }
}

// ---- Type definitions ----

struct TypeReader {
    CHR_Type* type;
    // The cursors start at -1, which Layer and Box turn into null, so lines that need a layer or
    // box are refused until one is selected. The box and mesh cursors move independently.
    int32_t boxLayer = -1;
    int32_t boxSegment = -1;
    int32_t meshLayer = -1;

    CHR_Layer* Layer(int32_t index) const {
        return index >= 0 && index < type->layerCount ? &type->layers[index] : nullptr;
    }
    // Checks both cursors on each call, because NUM_LAYERS can shrink the array under them: with 2
    // layers, a boxLayer of 2 gives null.
    CHR_BoxOverride* Box() const {
        CHR_Layer* layer = Layer(boxLayer);
        return layer != nullptr && boxSegment >= 0 && boxSegment < CHR_MAX_BOXES
                   ? &layer->boxes[boxSegment]
                   : nullptr;
    }

    // Replaces the layer array and drops what earlier lines stored in it, so layer lines have to
    // follow NUM_LAYERS.
    void NewLayers(int32_t count) {
        if (type->layers != nullptr)
            PR_MemFree(type->layers);
        type->layers = nullptr;
        // Cleared before the allocation, so that after a failure or a count of 0 Layer accepts no
        // index.
        type->layerCount = 0;
        if (count == 0)
            return;
        type->layers =
            static_cast<CHR_Layer*>(PR_MemAlloc(uint32_t(sizeof(CHR_Layer)) * uint32_t(count)));
        if (type->layers == nullptr)
            return;
        // Zeroing gives empty file names, unused boxes and animationType 0, which is ANM.
        std::memset(static_cast<void*>(type->layers), 0, sizeof(CHR_Layer) * size_t(count));
        type->layerCount = count;
    }

    // Returns true for any file keyword, even when the line was refused, because the refusal is
    // already reported here and Line must not report it twice. False means the word is not a file
    // keyword.
    bool FileName(const char* word, const char* line, CHR_Layer* layer) {
        struct Slot {
            const char* keyword;
            char (CHR_Layer::*field)[CHR_NAME];
        } static const slots[] = {
            {"MORPH_FILE", &CHR_Layer::morphFile},   {"MESH_FILE", &CHR_Layer::meshFile},
            {"BONES_FILE", &CHR_Layer::bonesFile},   {"ANIM_FILE", &CHR_Layer::animFile},
            {"PART_FILE", &CHR_Layer::partFile},     {"MOT_FILE", &CHR_Layer::motionFile},
            {"WEIGHT_FILE", &CHR_Layer::weightFile},
        };
        for (const Slot& s : slots) {
            if (!Is(word, s.keyword))
                continue;
            char name[CHR_NAME];
            if (layer == nullptr || !SecondWord(line, name))
                Ignored(line);
            else
                std::memcpy(layer->*s.field, name, CHR_NAME);
            return true;
        }
        return false;
    }

    void Line(const char* word, const char* line) {
        CHR_Type& t = *type;
        int32_t n = 0;
        char text[CHR_NAME];
        // Stays true for unknown words, so stray text gives no warning.
        bool ok = true;
        if (Is(word, "MAX_HEALTH")) {
            ok = Float(line, &t.maxHealth);
        } else if (Is(word, "OMIT_NORMALS")) {
            t.flags |= CHR_OMIT_NORMALS;
        } else if (Is(word, "HARDWARE_SKINNING")) {
            t.flags |= CHR_HARDWARE_SKINNING;
        } else if (Is(word, "SHARE_ANIMATIONS")) {
            if ((ok = SecondWord(line, text))) {
                t.flags |= CHR_SHARE_ANIMATIONS;
                std::memcpy(t.shareSource, text, CHR_NAME);
            }
        } else if (Is(word, "SCALE")) {
            ok = Vector(line, &t.scale);
        } else if (Is(word, "ROTATION")) {
            ok = Vector(line, &t.rotation);
        } else if (Is(word, "NUM_LAYERS")) {
            // The range is checked before NewLayers runs, so a bad count leaves the present layers
            // alone.
            if ((ok = Int(line, &n) && n >= 0 && n <= CHR_MAX_LAYERS))
                NewLayers(n);
        } else if (Is(word, "BBOXLAYER")) {
            // Any integer is taken here; the range check happens in Layer when a later line uses
            // the cursor.
            ok = Int(line, &boxLayer);
        } else if (Is(word, "BBOXSEG")) {
            // Int stores the segment before Box is asked, so Box already resolves the new one.
            // Selecting a box is enough to mark it used, with or without BBOXMIN and BBOXMAX.
            if ((ok = Int(line, &boxSegment) && Box() != nullptr))
                Box()->used = 1;
        } else if (Is(word, "BBOXMIN") || Is(word, "BBOXMAX")) {
            CHR_BoxOverride* box = Box();
            // Read into locals so that the box changes only when all three numbers are there.
            float x, y, z;
            if ((ok = box != nullptr && Floats3(line, &x, &y, &z))) {
                bool min = Is(word, "BBOXMIN");
                (min ? box->minX : box->maxX) = x;
                (min ? box->minY : box->maxY) = y;
                (min ? box->minZ : box->maxZ) = z;
            }
        } else if (Is(word, "MESH_LAYER")) {
            ok = Int(line, &meshLayer);
        } else if (Is(word, "LAYER_ACTIVE")) {
            CHR_Layer* layer = Layer(meshLayer);
            ok = layer != nullptr && Int(line, &layer->active);
        } else if (Is(word, "ANIMATION_TYPE")) {
            CHR_Layer* layer = Layer(meshLayer);
            if ((ok = layer != nullptr && SecondWord(line, text))) {
                static const char* const types[] = {"ANM", "ANS", "MRP", "ANB"};
                // The position in types is the stored value, from ANM 0 to ANB 3, so the order
                // must stay. An unlisted name leaves the old value without a warning.
                for (int32_t i = 0; i < 4; ++i)
                    if (Is(text, types[i]))
                        layer->animationType = i;
            }
        } else if (Is(word, "MESH_LOCATION_OFFSET")) {
            CHR_Layer* layer = Layer(meshLayer);
            ok = layer != nullptr && Vector(line, &layer->meshOffset);
        } else if (FileName(word, line, Layer(meshLayer))) {
        }
        if (!ok)
            Ignored(line);
    }
};

// ---- Motion definitions ----

struct MotionReader {
    CHR_MotionTable* table;
    float hitDistance;
    int32_t motion = -1;
    int32_t event = -1;
    // Count from the latest accepted NUM_EVENTS of any motion; MOTION does not reset it.
    // EVENT_NUMBER is checked against it first, then against the motion's own eventCount through
    // Event.
    int32_t lastEventCount = 0;

    // Bounded by the table's fixed size and not by table->count, so MOTION also works before
    // NUM_MOTIONS.
    CHR_Motion* Motion() const {
        return motion >= 0 && motion < CHR_MAX_MOTIONS ? &table->motions[motion] : nullptr;
    }
    // Checks the cursor against the present array each time, since NUM_EVENTS may have replaced
    // it: event 3 followed by NUM_EVENTS 2 gives null.
    CHR_Event* Event() const {
        CHR_Motion* m = Motion();
        return m != nullptr && m->events != nullptr && event >= 0 && event < m->eventCount
                   ? &m->events[event]
                   : nullptr;
    }

    bool MotionLine(const char* word, const char* line, CHR_Motion* m) {
        char text[CHR_NAME];
        int32_t n = 0;
        if (Is(word, "MOTION_NAME")) {
            if (!SecondWord(line, text))
                return false;
            std::memcpy(m->name, text, CHR_NAME);
            // These resets mean that MIN_DISTANCE, MAX_DISTANCE and BLOCK_FRAME take effect only
            // when they come after MOTION_NAME.
            m->blockFlag = 0;
            m->minDistance = 50.0f;
            m->maxDistance = 5000.0f;
        } else if (Is(word, "MOTION_FRAMES")) {
            int32_t a, b;
            if (std::sscanf(line, "%*s %i %i", &a, &b) != 2)
                return false;
            m->firstFrame = a;
            m->lastFrame = b;
        } else if (Is(word, "MOTION_TYPE")) {
            return Int(line, &m->type);
        } else if (Is(word, "REACT_NAME")) {
            if (!SecondWord(line, text))
                return false;
            std::memcpy(m->reactName, text, CHR_NAME);
        } else if (Is(word, "MOTION_INPUT")) {
            m->input = 0;
        } else if (Is(word, "MIN_DISTANCE")) {
            return Float(line, &m->minDistance);
        } else if (Is(word, "MAX_DISTANCE")) {
            return Float(line, &m->maxDistance);
        } else if (Is(word, "MOTION_STRENGTH")) {
            return Float(line, &m->strength);
        } else if (Is(word, "BLOCK_FRAME")) {
            if (!Int(line, &m->blockFrame))
                return false;
            m->blockFlag = 1;
        } else if (Is(word, "NUM_EVENTS")) {
            if (!Int(line, &n) || n < 0 || n > CHR_MAX_EVENTS)
                return false;
            // The table must come in with events either null or obtained from PR_MemAlloc, because
            // the old array is freed here.
            if (m->events != nullptr)
                PR_MemFree(m->events);
            m->events = nullptr;
            m->eventCount = 0;
            // Set before the allocation: if that fails, event numbers below n are merely ignored,
            // since eventCount is 0, instead of ending the program.
            lastEventCount = n;
            if (n > 0) {
                m->events =
                    static_cast<CHR_Event*>(PR_MemAlloc(uint32_t(sizeof(CHR_Event)) * uint32_t(n)));
                if (m->events == nullptr)
                    return false;
                std::memset(static_cast<void*>(m->events), 0, sizeof(CHR_Event) * size_t(n));
                m->eventCount = n;
            }
        } else if (Is(word, "EVENT_NUMBER")) {
            if (!Int(line, &n))
                return false;
            // After NUM_EVENTS 3, EVENT_NUMBER 2 selects the last event and 3 is fatal. A negative
            // number gets past this test, but Event gives null for it and the line is ignored.
            if (n >= lastEventCount)
                PR_FatalError("Too many events in character", m->name);
            event = n;
            return Event() != nullptr;
        } else {
            return EventLine(word, line);
        }
        return true;
    }

    // Applies a line to the selected event. A new keyword needs its own branch and an entry in
    // both eventWords and IsMotionWord; a listed word without a branch would fall through to the
    // EMITTER_BONE code at the end.
    bool EventLine(const char* word, const char* line) {
        static const char* const kinds[] = {"SOUND", "EMITTER",     "COLLISION",
                                            "SPEED", "TRAIL_COLOR", "TRAIL"};
        static const char* const heights[] = {"LOW", "MED", "HIGH"};
        static const char* const eventWords[] = {
            "EVENT_FRAME",       "EVENT_TYPE",       "EVENT_HEIGHT",   "EVENT_DAMAGE",
            "EVENT_HITDISTANCE", "EVENT_SPEED",      "EVENT_COLOR",    "EVENT_TRAIL",
            "SOUND_NAME",        "SOUND_DISTANCE",   "EMITTER_NUMBER", "EMITTER_OPPOSITE",
            "EMITTER_LOCATION",  "EMITTER_VELOCITY", "EMITTER_BONE"};
        bool known = false;
        for (const char* w : eventWords)
            known = known || Is(word, w);
        // Decided before the event lookup, so stray text passes in silence while an event keyword
        // with no event selected is reported.
        if (!known)
            return true; // not a keyword
        CHR_Event* e = Event();
        if (e == nullptr)
            return false;
        char text[CHR_NAME];
        if (Is(word, "EVENT_FRAME"))
            return Int(line, &e->frame);
        if (Is(word, "EVENT_TYPE")) {
            if (!SecondWord(line, text))
                return false;
            for (int32_t i = 0; i < 6; ++i)
                if (Is(text, kinds[i])) {
                    // The position in kinds is the stored value and is compared with
                    // CHR_EVENT_COLLISION, so the list must stay in step with the constants.
                    e->kind = i;
                    // The caller's distance is the default; an EVENT_HITDISTANCE meant to replace
                    // it must come after EVENT_TYPE.
                    if (i == CHR_EVENT_COLLISION)
                        e->hitDistance = hitDistance;
                }
            return true;
        }
        if (Is(word, "EVENT_HEIGHT")) {
            if (!SecondWord(line, text))
                return false;
            // LOW, MED and HIGH become 1, 2 and 3; the 0 from NUM_EVENTS remains when no listed
            // height was given.
            for (int32_t i = 0; i < 3; ++i)
                if (Is(text, heights[i]))
                    e->height = i + 1;
            return true;
        }
        if (Is(word, "EVENT_DAMAGE"))
            return Float(line, &e->damage);
        if (Is(word, "EVENT_HITDISTANCE"))
            return Float(line, &e->hitDistance);
        if (Is(word, "EVENT_SPEED"))
            return Vector(line, &e->speed);
        if (Is(word, "EVENT_COLOR")) {
            int32_t r, g, b;
            if (std::sscanf(line, "%*s %i %i %i", &r, &g, &b) != 3)
                return false;
            // Red goes into the lowest byte, then green, then blue: 255 128 0 gives 255 + 32768 +
            // 0 = 33023, or 0x80FF.
            e->colour = uint32_t(r) + uint32_t(g) * 256u + uint32_t(b) * 65536u;
            return true;
        }
        if (Is(word, "EVENT_TRAIL")) {
            int32_t v[5];
            if (std::sscanf(line, "%*s %i %i %i %i %i", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
                return false;
            std::memcpy(e->trail, v, sizeof v);
            return true;
        }
        if (Is(word, "SOUND_NAME")) {
            if (!SecondWord(line, text))
                return false;
            PR_CopyUpper(e->soundName, text, CHR_NAME);
            return true;
        }
        if (Is(word, "SOUND_DISTANCE"))
            return std::sscanf(line, "%*s %f %f", &e->soundDistance[0], &e->soundDistance[1]) == 2;
        if (Is(word, "EMITTER_NUMBER")) {
            // Clears the flag that EMITTER_OPPOSITE sets, so EMITTER_OPPOSITE has to come after
            // EMITTER_NUMBER.
            e->emitterOpposite = 0;
            return Int(line, &e->emitterNumber);
        }
        if (Is(word, "EMITTER_OPPOSITE")) {
            e->emitterOpposite = 1;
            return true;
        }
        if (Is(word, "EMITTER_LOCATION"))
            return Vector(line, &e->emitterLocation);
        if (Is(word, "EMITTER_VELOCITY"))
            return Vector(line, &e->emitterVelocity);
        // EMITTER_BONE: the rest of the line after the keyword and one space.
        const char* rest = std::strstr(line, word);
        rest = rest != nullptr ? rest + std::strlen(word) : line;
        if (*rest != '\0')
            ++rest;
        // Taken from the raw line and not through SecondWord, so a bone name may contain spaces.
        // strncpy writes no terminator when it reaches its limit, hence the next line.
        std::strncpy(e->emitterBone, rest, CHR_NAME - 1);
        e->emitterBone[CHR_NAME - 1] = '\0';
        return true;
    }

    void Line(const char* word, const char* line) {
        int32_t n = 0;
        bool ok = true;
        if (Is(word, "NUM_MOTIONS")) {
            if ((ok = Int(line, &n) && n >= 0 && n <= CHR_MAX_MOTIONS))
                table->count = n;
        } else if (Is(word, "MOTION")) {
            if ((ok = Int(line, &n) && n >= 0 && n < CHR_MAX_MOTIONS)) {
                motion = n;
                // The event cursor belonged to the former motion, so event lines need a new
                // EVENT_NUMBER first.
                event = -1;
                // Default type, replaced by a later MOTION_TYPE.
                table->motions[n].type = 3;
            }
        } else if (CHR_Motion* m = Motion()) {
            ok = MotionLine(word, line, m);
        } else {
            ok = !IsMotionWord(word); // motion keywords need a motion
        }
        if (!ok)
            Ignored(line);
    }

    // Asked only while no motion is selected. The list has to match the keywords of MotionLine and
    // EventLine, or a misplaced one would pass without a warning.
    static bool IsMotionWord(const char* word) {
        static const char* const words[] = {
            "MOTION_NAME",      "MOTION_FRAMES",  "MOTION_TYPE",      "REACT_NAME",
            "MOTION_INPUT",     "MIN_DISTANCE",   "MAX_DISTANCE",     "MOTION_STRENGTH",
            "BLOCK_FRAME",      "NUM_EVENTS",     "EVENT_NUMBER",     "EVENT_FRAME",
            "EVENT_TYPE",       "EVENT_HEIGHT",   "EVENT_DAMAGE",     "EVENT_HITDISTANCE",
            "EVENT_SPEED",      "EVENT_COLOR",    "EVENT_TRAIL",      "SOUND_NAME",
            "SOUND_DISTANCE",   "EMITTER_NUMBER", "EMITTER_OPPOSITE", "EMITTER_LOCATION",
            "EMITTER_VELOCITY", "EMITTER_BONE"};
        for (const char* w : words)
            if (Is(word, w))
                return true;
        return false;
    }
};

} // namespace

int32_t CHR_ReadTypeDefinition(const char* typeName, R0MemFile* text) {
    CHR_RegistryState& r = CHR_Registry;
    int32_t index = -1;
    // An empty name marks a free slot, so typeName must not be empty or the slot would be handed
    // out again.
    for (int32_t i = 0; i < r.capacity && index < 0; ++i)
        if (r.types[i].name[0] == '\0')
            index = i;
    if (index < 0)
        PR_FatalError("Too many character types", " ");
    CHR_Type& t = r.types[index];
    const float hitDistance = t.hitDistance; // the runtime's, kept
    // Leaves layers null, so the first NUM_LAYERS frees nothing, and leaves a final zero byte that
    // ends a name cut by strncpy.
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.hitDistance = hitDistance;
    std::strncpy(t.name, typeName, CHR_NAME - 1);
    t.index = index;
    // Without this, a definition that has no SCALE line would end up with a scale of 0.
    t.scale = {1.0f, 1.0f, 1.0f};
    TypeReader reader{&t};
    if (text != nullptr)
        ForEachLine(text, [&](const char* word, const char* line) { reader.Line(word, line); });
    return index;
}

void CHR_ReadMotionDefinition(CHR_MotionTable* table, R0MemFile* text, float hitDistance) {
    if (table == nullptr || text == nullptr)
        return;
    // The cursors start fresh in each call, but the table is not cleared: motions the text does
    // not select keep what they held.
    MotionReader reader{table, hitDistance};
    ForEachLine(text, [&](const char* word, const char* line) { reader.Line(word, line); });
}
