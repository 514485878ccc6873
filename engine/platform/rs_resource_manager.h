// The resource manager: resource ids, lookups, the global archive and the
// two level slots.
//
// A resource id (u32) names where its element lives: bits 28-31 the id
// class, 20-26 the type code (the form type addressed), 17 an extension
// archive, 16 an RsRecord prepared on lookup, 0-15 the element's number.
//
//   class 0x1            records on disk of the caller's level slot
//   class 0x2            records on disk of the engine manager (class 2)
//   class 0x4            the seven built-in "ObFm" object records
//   class 0x8            records kept by the engine manager (class 1)
//   any other class      records kept in the caller's level slot
//
// The caller's slot: the active slot when the caller's current heap is the
// active level's heap, else the loading slot, so the level loader (which
// runs on the loading heap) sees the level it loads. Records read by the
// engine manager always go to the loading slot and its heap.
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_manager.h"
#include "engine/util/ut_array.h"

#include <cstdint>
#include <map>
#include <new>

class ObBase;
class ObCamera;
class ObLight;
class ObPosition;
class UiInterface;
class UiItem;
class UtDict;
class SnSound;
struct SnSoundSettings;
struct R0Thread;
class UtString;

constexpr uint32_t RS_NO_RESOURCE = 0xFFFFFFFFu;
constexpr uint16_t RS_NO_LEVEL = 0xFFFF;
constexpr uint32_t RS_BUILTIN_OBJECTS = 7;
// Ids of the built-in object records the shortcuts create.
enum : uint32_t {
    RS_BUILTIN_BASE_ID = 0x40100000u,
    RS_BUILTIN_POSITION_ID = 0x40200001u,
    RS_BUILTIN_CAMERA_ID = 0x40500002u,
    RS_BUILTIN_LIGHT_ID = 0x40600004u,
};

enum : uint32_t {
    RS_ID_NUMBER_MASK = 0xFFFF,
    RS_ID_PREPARE = 0x10000,   // bit 16
    RS_ID_EXTENSION = 0x20000, // bit 17
};
constexpr uint32_t RsIdClass(uint32_t id) {
    return id >> 28;
}
// Id classes (bits 28-31). Any other class names the form records kept in
// the caller's level slot.
enum : uint32_t {
    RS_ID_CLASS_LEVEL_DISK = 0x1,  // records on disk of the caller's level slot
    RS_ID_CLASS_ENGINE_DISK = 0x2, // records on disk of the engine manager
    RS_ID_CLASS_BUILTIN = 0x4,     // the built-in object records ("ObFm")
    RS_ID_CLASS_ENGINE_KEPT = 0x8, // records the engine manager keeps in memory
};
// Where the element of an id is searched: the id-class rule, written once
// for the resource manager and the extension manager alike.
enum class RsIdPlace : uint8_t {
    LevelKept, // the level's kept form lists
    LevelDisk, // the level's records on disk
    Manager,   // the engine manager's (or the extension manager's) own records
    Builtin,   // the built-in object records
};
constexpr RsIdPlace RsIdPlaceOf(uint32_t id) {
    switch (RsIdClass(id)) {
    case RS_ID_CLASS_LEVEL_DISK:
        return RsIdPlace::LevelDisk;
    case RS_ID_CLASS_ENGINE_DISK:
    case RS_ID_CLASS_ENGINE_KEPT:
        return RsIdPlace::Manager;
    case RS_ID_CLASS_BUILTIN:
        return RsIdPlace::Builtin;
    default:
        return RsIdPlace::LevelKept;
    }
}

// Blocks of heap 0: the slot's id map outlives the resets of the level heaps
// (the objects it names go with their heap; the slot forgets them).
template <typename T> struct RsHeap0Allocator {
    using value_type = T;
    RsHeap0Allocator() = default;
    template <typename U> RsHeap0Allocator(const RsHeap0Allocator<U>&) {}
    T* allocate(std::size_t count) {
        void* block = R0MemAllocFromHeap(uint32_t(count * sizeof(T)), 0);
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) { R0MemFreeFromHeap(block, 0); }
    template <typename U> bool operator==(const RsHeap0Allocator<U>&) const { return true; }
};
using RsObjectMap = std::map<int32_t, ObBase*, std::less<int32_t>,
                             RsHeap0Allocator<std::pair<const int32_t, ObBase*>>>;

// A level's font map (font handle record -> font record) and native-control
// set, in nodes of heap 0: the slot frees its fonts when it is reset, which
// may come after its level heap was reset.
struct R0Font;
struct R0NativeControl;
struct RsFontNode {
    R0Font* font;
    const void* record;
    RsFontNode* next;
};
struct RsControlNode {
    R0NativeControl* control;
    RsControlNode* next;
};
// A level's cameras in creation order.
using RsCameraList = UtArray<ObCamera*, 32, 0>;

struct RsLevelSlot {
    RsFormLists lists;
    RsDyManagerData diskData; // memory class 4 and its files
    uint16_t levelNumber = RS_NO_LEVEL;
    const LevelTableEntry* levelEntry = nullptr;
    uint32_t instanceCounter = 0;
    ObBase* world = nullptr; // the level's world object
    RsObjectMap objects;     // instance id to object
    RsFontNode* fonts = nullptr;
    RsControlNode* nativeControls = nullptr; // destroyed at shutdown
    RsCameraList cameras;
};

// Instance ids given by CreateObject: the slot's counter with this bit.
constexpr int32_t RS_INSTANCE_MADE = 0x08000000;
constexpr int32_t RS_ERR_NO_CLASS = -3005; // object class above 10

// The global and level archives' reader: classes 1 and 2 as RsManager, every
// other class to the loading slot and the loading level's heap. A raw record
// of class 2 is listed in the loading slot too, its memory moved into the
// loading heap.
class RsExtensionManager;

class RsEngineManager : public RsManager {
  public:
    int32_t AllocRecordMemory(uint32_t memoryClass, uint32_t size, void** out) override;
    int32_t AddRecord(uint32_t memoryClass, RsFormRecord* node) override;
    int32_t AddFormRecord(uint32_t memoryClass, RsFormRecord* node) override;
};

class MpPhysicsEntity;
class UtTable;
struct R0Camera;
// hook(screen camera, active level number, fraction)
using RsLoadProgressHook = void (*)(R0Camera* camera, uint16_t level, float fraction);
using RsLoaderHook = void (*)(int32_t result, uint16_t levelNumber);

// What the engine manager holds of the global archives.
struct RsResourceSummary {
    uint32_t keptRecords;  // form records kept in memory (class 1)
    uint32_t keptElements; // their present elements
    uint32_t diskRecords;  // form records left on disk (class 2)
    uint32_t rawRecords;   // raw records (class 1)
    uint32_t levelRecords; // level records converted so far
    uint32_t openFiles;    // archives kept open for records on disk
    uint16_t startLevel;
    uint16_t globalLevel;
};

class RsResourceManager {
  public:
    // ---- Lookups ----
    // 0 and request->data (and size), or -3008.
    static int32_t LockResource(RsResourceRequest* request, RsElementCache** outCache);
    static int32_t UnlockResource(RsResourceRequest* request); // 0 (-3008: bit 17, no extensions)
    static int32_t GetResource(RsResourceRequest* request) {
        return LockResource(request, nullptr);
    }
    static int32_t ReleaseResource(RsResourceRequest* request) { return UnlockResource(request); }
    // Locks each request in turn, stopping at the first failure; the cache
    // entries of the on-disk ones come back null-terminated in a block of
    // the calling thread's heap (null when none was asked). Result of the
    // last lock.
    static int32_t LockResourceList(RsResourceRequest* requests, uint32_t count,
                                    RsElementCache*** outEntries);
    static void ReleaseCacheEntries(RsElementCache** entries);

    // ---- Start-up ----
    static int32_t Init(LevelTableEntry* levels, uint32_t count, uint32_t applicationValue);
    static int32_t SortLookupTables();
    static int32_t LoadResourceFile(const char* name); // at the resource location
    static int32_t LoadGlobalResources(const char* name);

    // ---- Levels ----
    static int32_t GetLevelRecord(uint16_t number, void** outElement,
                                  uint32_t* outLength = nullptr);
    static int32_t GetLevelList(const RsFormLists& lists, void** outData);
    static int32_t FindLevelEntry(uint16_t levelId, const LevelTableEntry** outRow);
    static uint16_t GetStartLevel();
    static uint16_t GetGlobalLevel();
    static uint16_t GetCurrentLevelID();               // of the caller's slot
    static int32_t FindWorldObject(ObBase** outWorld); // 0 or -3007
    static ObBase* GetWorldObject();
    // Loads the level's archives into the loading slot and heap: in the
    // foreground without a completion (then the level switch is requested),
    // else on the loader thread. 0; -3011 while a load or a switch is
    // pending; -3008 without a level record; -4 when the loader thread
    // cannot be started; or the first failure, after which the loading slot
    // and heap are empty.
    static int32_t LoadLevel(uint16_t levelId, RsLoaderHook completion);
    // True when the loading slot holds the level, loaded and waiting.
    static bool IsLevelLoaded(uint16_t levelId);
    // Swaps slots and heaps and sets the managers up for the loaded level:
    // the status of the script step, -3009 when the loading slot holds
    // another level (nothing changed), or the first failing step's result.
    static int32_t ActivateLevel(uint16_t levelId);
    // Instantiates the global and the caller slot's instance lists; the
    // slot's list is released. 0, or the result of a list that could not
    // be walked to its end; entries skipped with a warning, or left without
    // their parent, do not fail the level.
    static int32_t CreateLevelInstances();
    static int32_t CreateSlotInstances(uint32_t slot, float globalBase, float globalSpan,
                                       float base, float span);
    // Turns an "InFm" instance list into objects of the slot, entry by
    // entry: each object takes the entry's instance id and name key, its
    // binding, and its parent (or the update queue when it has none); an
    // "ObWorld" becomes the slot's world object, killing the one before.
    // An entry converted once is never converted again, even when a walk
    // stopped early. The highest instance number (low 16 bits) comes back
    // when asked. The result of the last entry: an entry whose object
    // cannot be made is reported and skipped, a missing parent gives -3007
    // (the object stays, unattached and inactive); an entry that does not
    // fit the record or a class without record interface ends the walk with
    // -3010.
    static int32_t ProcessInstanceData(RsFormRecord* node, uint32_t slot, uint32_t* outHighest);
    // As ProcessInstanceData; `complete` tells whether the walk reached the
    // end of the list (entries skipped on the way do not stop it).
    static int32_t WalkInstanceData(RsFormRecord* node, uint32_t slot, uint32_t* outHighest,
                                    bool* complete);
    // The members of a converted "GrFm" element of `length` bytes become
    // children of the group, each with a new instance id, registered and
    // bound. The result of the last add (0 when none); -3 for a null
    // element or group, -3010 for an element that is not converted, whose
    // members do not fit it, or that is nested in 16 groups already (a
    // group listing itself ends there).
    static int32_t ProcessGroupInstanceData(void* groupElement, ObBase* group, uint32_t length);
    // Converts class data of an object class in place: 0, or -3010 when the
    // class has no record interface.
    static int32_t ConvertClassData(uint32_t objectClass, void* classData,
                                    const UtEndian* converter);
    // Called by the level-record handler for each level record converted:
    // the next number, which becomes the start or global level by the flags.
    static uint16_t NumberLevelRecord(uint32_t flags);

    // ---- Extension archives ----
    // Loads an extension archive from the resource location with the row
    // for its bindings (or null): the result of its processing, 0 when the
    // archive was loaded before, or a load error.
    static int32_t LoadExtension(const char* name, const LevelTableEntry* row);
    // The id moved by its extension's offset of the form type; ids without
    // bit 17, or without extensions, stay as they are. An id whose number
    // would not fit 16 bits becomes 0xFFFFFFFF.
    static uint32_t RemapResourceId(uint32_t id, uint32_t formType);
    static RsExtensionManager* ExtensionManager(); // null until an extension loads
    // Unregisters the extensions' string tables and deletes the manager.
    static void DeleteExtensionManager();

    // ---- Names ----
    // Extensions first (newest first), then the global names, then the
    // active level's.
    static uint32_t GetResourceID(uint32_t keyId);         // or 0xFFFFFFFF
    static uint32_t GetResourceIDByName(const char* name); // 8-bit text

    // ---- Raw records ----
    static int32_t ProcessTextures(RsFormLists& lists);
    static int32_t ProcessMaterials(RsFormLists& lists);
    static int32_t ProcessNames(RsFormLists& lists);
    static int32_t ProcessStrings(RsFormLists& lists);
    static int32_t ProcessScripts(RsFormLists& lists);
    static int32_t ProcessLevelList(RsFormLists& lists);
    static int32_t ProcessLevelTextures();
    static int32_t ProcessLevelMaterials();
    static int32_t ProcessLevelNames();
    static int32_t ProcessLevelStrings();
    static int32_t ProcessLevelScripts();

    // ---- Slots ----
    static void ResetLevelSlot(uint32_t slot, uint16_t levelNumber);
    static void ForgetGlobalElements();
    static RsLevelSlot& Slot(uint32_t index); // 0 or 1
    static RsLevelSlot& CallerSlot();
    static uint32_t CallerSlotIndex();
    static RsLevelSlot& ActiveSlot();
    static RsLevelSlot& LoadingSlot();
    static uint32_t ActiveSlotIndex();
    static uint32_t LoadingSlotIndex();
    static uint8_t ActiveHeap();
    static uint8_t LoadingHeap();
    // Both start at 1; level loading picks the loading heap.
    static void SetLevelHeaps(uint8_t activeHeap, uint8_t loadingHeap);
    // Level activation: the loading slot and heap become the active ones and
    // the other way round; global elements on disk are forgotten.
    static void SwapLevels();
    static RsEngineManager& EngineManager();

    // ---- Loader thread ----
    // The loader thread (owned here from now on) and its completion hook.
    static void SetLoader(R0Thread* thread, RsLoaderHook completion);
    static void SetLoaderResult(int32_t result); // the loader's result, set before it ends
    static int32_t PollLoader();                 // 0 none, 3003 loading, 3004 loaded
    // The active level's native controls are destroyed by kind and its slot
    // reset (the engine's shutdown, and every level switch before the old
    // level's heap goes); nothing when the caller is on heap 0.
    static void ShutDown();

    // ---- Objects ----
    // The object of the "ObFm" record with the class data given (null: the
    // element's own). 0, -3008, -3005 for a class above 10, or -4.
    // A camera joins the caller's slot camera list: -6 (the camera made,
    // not listed) when it holds 32 already.
    static int32_t CreateObjectFromRecord(uint32_t resourceId, const void* classData, ObBase** out);
    // The same with class data of `classDataSize` bytes: -3010 when they are
    // fewer than the object's class needs.
    static int32_t CreateObjectFromRecord(uint32_t resourceId, const void* classData,
                                          uint32_t classDataSize, ObBase** out);
    // A new object with its binding applied, a new instance id and
    // registered in the caller's slot; null (or the code) on failure, after
    // which a half-made object is killed.
    static ObBase* CreateObject(uint32_t resourceId);
    static int32_t CreateObject(uint32_t resourceId, ObBase** out);
    // Objects of the built-in records made with CreateObject: a plain
    // object, a positioned object, a camera and a light. An object of
    // another class than asked is killed and unregistered: null.
    static ObBase* CreateBaseObject();
    static ObPosition* CreatePositionObject();
    static ObCamera* CreateCameraObject();
    static ObLight* CreateLightObject();
    // The caller's slot's object with that instance id: null, or -3.
    static ObBase* GetObject(int32_t instanceId);
    static int32_t GetObject(int32_t instanceId, ObBase** out);
    // Enters the object under its instance id in the caller's slot, or in
    // the slot given: 0, -3 or -4.
    static int32_t RegisterObject(ObBase* object);
    static int32_t RegisterObject(ObBase* object, uint32_t slot);
    // An object nothing holds yet (no queue, no parent): killed and
    // destroyed at once.
    static void DiscardObject(ObBase* object);
    // A dead object leaves the caller's slot (its map, its camera list, its
    // world object) and is deleted, its cache entries released: 0, or -3
    // when it is null or not dead.
    static int32_t UnregisterObject(ObBase* object);
    // The next instance id of the caller's slot.
    static int32_t NewInstanceId();
    // The binding row of an id (table 0: the first table, by object record
    // id; 1: the second, by instance id). A level-table row is searched by
    // the id: the caller's slot's row, then, for a global id (bits 29-31)
    // not found there, level 0's row. An extension id (bit 17) is searched
    // by the key (the type key or the instance-name key) in the row of the
    // extension that holds it, then in level 0's row by the id when it is a
    // global id. 0 or -5.
    static int32_t FindBinding(uint32_t id, uint32_t key, const ObjectBinding** outRow,
                               uint32_t table);
    static int32_t ApplyBinding(ObBase* object, const ObjectBinding* row); // 0 or -3
    // The binding of an object given an instance: by its instance id and
    // instance-name key in the second table, else by its object record id
    // and type key in the first; applied when found. 0, or -5 when none.
    static int32_t BindInstance(ObBase* object, int32_t instanceId, uint32_t key);
    // The caller's slot's cameras in creation order: 0, or -5 when it has
    // none (then *outItems is null and *outCount 0).
    static int32_t GetCameraList(ObCamera*** outItems, uint32_t* outCount);

    // ---- Interfaces (rs_interfaces.cpp) ----
    // A new interface from the "IfFm" element with all its items and room
    // for `extraItems` more, made on the caller's heap; the element is
    // unlocked on every path. 0; the lock's error (-3008); -3010 for an
    // element too short for its header or item count; -4; or the item
    // list's error, after which nothing of the interface is left (its items'
    // objects killed and unregistered). The pointer form gives null then.
    static int32_t CreateUiInterface(uint32_t interfaceId, uint32_t extraItems, UiInterface** out);
    static UiInterface* CreateUiInterface(uint32_t interfaceId, uint32_t extraItems);
    // Creates `count` items from the item records at `cursor` (native order,
    // `available` bytes) and adds them to the interface; a plain item's
    // member record gives its object (a new instance of the caller's slot,
    // bound and registered), which a warning reports when it cannot be made.
    // 0, or the first failure: -3010 when an item or its member does not
    // fit, -3005, -4, -6 when the interface is full; the item that failed
    // is deleted with its object, the items added before stay.
    static int32_t ProcessUiItemList(void* cursor, uint32_t count, UiInterface* ui,
                                     uint32_t available);
    // The item of an item record of `available` bytes (its stored string
    // included): 0; -3005 for a type other than 0, 1 or 2; -3010 when the
    // record does not fit or flag 0x10 has no text; -4.
    static int32_t CreateUiItem(void* item, uint32_t available, UiItem** out);

    // ---- Typed services (rs_services*.cpp) ----
    // Each locks its record, uses it and unlocks it unless the result keeps
    // it; a missing record gives the lookup's error (-3008).
    // A texture from the "TrFm" element, or null.
    // A texture handle from a "TrFm" record (0 when missing or refused).
    static int32_t CreateTexture(uint32_t id);
    static int32_t DeleteTexture(int32_t texture); // 0
    // The "TbFm" / "DtFm" element read into the table or dictionary.
    static int32_t LoadTable(uint32_t id, UtTable* table);
    static int32_t LoadDict(uint32_t id, UtDict* dict);
    static int32_t LoadDictCleared(uint32_t id, UtDict* dict); // emptied first
    // Hands the "PhFm" settings to the entity's setters; 0 or the first
    // negative result, which stops the sequence.
    static int32_t ApplyPhysicsRecord(uint32_t id, MpPhysicsEntity* entity);
    // Level settings of a level number: the graphics count (8 when neither
    // the level nor the global level gives one), the 64-bit value (the
    // level's, else the global level's, else 0) and the four floats (0, or
    // -5 when neither record has them).
    static uint32_t GetLevelGraphicsCount(uint16_t level);
    static uint64_t GetLevelGraphicsValue(uint16_t level);
    static int32_t GetLevelFloats(uint16_t level, float out[4]);

    // ---- Fonts, masks, bitmaps, native controls (rs_services_graphics.cpp) ----
    // The "FtFm" element, kept locked until ReleaseFont: 0 or the lookup
    // error. The second form gives the element or null.
    static int32_t GetFont(uint32_t id, void** outElement);
    static void* GetFont(uint32_t id);
    static int32_t ReleaseFont(uint32_t id); // the unlock's result
    // A native font made from a font record and entered in the caller's
    // slot font map: 0, -3 (null record, width or height 0), -1 (no native
    // font) or -4. The second form gives the font or null.
    static int32_t CreateFont(const void* record, int32_t width, int32_t height, uint32_t style,
                              R0Font** out);
    static R0Font* CreateFont(const void* record, int32_t width, int32_t height, uint32_t style);
    // Removes the font from the caller's slot font map and deletes it: 0, or
    // -3 when the map does not hold it.
    static int32_t DeleteFont(R0Font* font);
    // A private copy of the "MkFm" mask, or null.
    static R0Bitmap* CreateMask(uint32_t id);
    static R0Bitmap* CreateBitmap(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
    static R0Bitmap* DeleteBitmap(R0Bitmap* bitmap); // null
    // The caller's slot native-control set, destroyed by kind at shutdown:
    // 0, -3 for null, -4. Registering a control twice keeps one entry.
    static int32_t RegisterNativeControl(R0NativeControl* control);
    static int32_t UnregisterNativeControl(R0NativeControl* control); // 0

    // ---- Load progress ----
    static int32_t SetShowLoadProgress(bool show);               // 0
    static int32_t SetLoadProgressHook(RsLoadProgressHook hook); // 0; null: drawn by the engine
    // "Loading resources <whole percent>% complete." while shown.
    static void SetLoadProgressText(float fraction);
    static const UtString& GetLoadProgressText();
    // Range of the progress shown while an instance list is walked (span 0:
    // none).
    static void SetLoadProgressRange(float base, float span);
    // Before an instance entry: with a span, the entry is counted and the
    // progress base + span x walked / total is shown.
    static void StepLoadProgress(uint32_t walked, uint32_t total);
    static uint32_t GetLoadProgressEntries(); // counted since the range was set
    // Clears the current camera and draws the text and a 25-cell bar, or
    // leaves the drawing to the hook; nothing without a camera or when hidden.
    static void DrawLoadProgress(const UtString& text, float fraction);

    // ---- Sounds (records of sounds and their settings) ----
    static int32_t CreateSound(uint32_t soundId, SnSound** out);
    static int32_t ReleaseSound(SnSound* sound);
    static int32_t GetSoundSettings(uint32_t settingsId, SnSoundSettings* out);

    static RsResourceSummary GetGlobalSummary();

    // Back to the state before Init (tests).
    static void Reset();
};

// The texture layer's load by name and named creation, with the final
// argument 0: the texture handle, 0 on failure.
int32_t R0TextureLoadFromFile(uint32_t location, const char* path, uint32_t kind);
int32_t R0TextureCreateNamed(const char* name, uint32_t width, uint32_t height, uint32_t format,
                             uint32_t flags);

constexpr int32_t RS_ERR_OTHER_LEVEL = -3009; // the loading slot holds another level
constexpr int32_t RS_ERR_BUSY = -3011;        // a load or a level switch is pending
constexpr int32_t RS_LOADING = 3003;
constexpr int32_t RS_LOADED = 3004;
