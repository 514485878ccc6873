// Photo capture and photo objectives.
//
// The photo records are one global record: the contents of the last photo
// taken or loaded (the objects it shows), the possible subjects of a photo
// and the objective entries of the tasks that asked for a photo. Leaving an
// area empties them.
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/util/ut_key.h"

#include <cstdint>

class ObBase;
class ObCamera;
class ObDraw;
class Task;
class UtData;
struct ClFrustum;
struct R0Matrix;
struct R0ModelVertexItem;

// Keys of the saved contents of a photo: the table in the photo's row and
// its three u32 columns.
namespace AvPhotoKeys {
constexpr UtKeyId dkInPhotoObjectTable = UtDictKeyConst("dkInPhotoObjectTable");
constexpr UtKeyId dkInPhotoInstanceID = UtDictKeyConst("dkInPhotoInstanceID");
constexpr UtKeyId dkInPhotoTemplateID = UtDictKeyConst("dkInPhotoTemplateID");
constexpr UtKeyId dkInPhotoKeyID = UtDictKeyConst("dkInPhotoKeyID");
// The pet's key in the contents and in objectives.
constexpr UtKeyId AvatarPet = UtDictKeyConst("AvatarPet");
} // namespace AvPhotoKeys

constexpr uint32_t AV_PHOTO_OBJECTIVE_CAPACITY = 128;
constexpr uint32_t AV_PHOTO_CONTENT_CAPACITY = 512;
constexpr uint32_t AV_PHOTO_SUBJECT_CAPACITY = 512;
// An objective id that any photo meets; a contents key the object lacks.
constexpr uint32_t AV_PHOTO_ANY = 0xFFFFFFFF;
// The squared distance limit before the first photo.
constexpr float AV_PHOTO_START_DISTANCE_LIMIT = 5625.0f;
// Only the middle of the view counts: its angles shrink by this factor.
constexpr float AV_PHOTO_VIEW_SHARE = 0.8333333f;

// Empties the current area's photo records: the last photo's contents and
// the objective entries.
void ClearAreaPhotoRecords();

// The behaviour list the photo camera runs while photo mode lasts.
extern const ObjectBehaviour PhotoCameraList[];

// The photo objectives of the tasks: one entry per task that asked for a
// photo, with the key ids the photo must show (-1 anything). An entry whose
// task is null is free. The records are emptied when the area is left.
struct PhotoObjectiveEntry {
    uint32_t count = 0;
    uint32_t ids[AV_PHOTO_CONTENT_CAPACITY] = {};
    const Task* task = nullptr;
    bool met = false;
};

// One object seen in a photo.
struct PhotoContentEntry {
    uint32_t petKey = AV_PHOTO_ANY; // the key id of "AvatarPet" for the pet
    uint32_t instanceKey = 0;       // the object's GetIDKey
    uint32_t typeKey = 0;           // the object's GetTypeKey
};

class PhotoObjectives {
  public:
    // The draw-object hooks' list: an object already listed answers its
    // index, a full list 0 and adds nothing, another object is appended.
    static uint32_t AddSubject(ObDraw* object);
    static void RemoveSubject(ObDraw* object);

    // Fills the contents from what the current camera sees, in the middle
    // of its view and within the distance its zoom allows, then the met
    // flag of every entry that has a task.
    static void RecordContents();

    // The first entry of the task; without one, and with create, a place
    // is taken: at the end while fewer than 128 are used, else the first
    // free one. Null when there is none.
    static PhotoObjectiveEntry* FindEntry(const Task* task, bool create);
    // The task's entry is freed (no ids, no task, not met); it keeps its
    // place.
    static void ClearEntry(const Task* task);
    static bool IsEntryMet(const PhotoObjectiveEntry& entry);
    static bool IdMatchesContent(const PhotoContentEntry& content, uint32_t id);
    // Recomputes the met flag of every entry in use from the contents of
    // the last photo taken or loaded.
    static void Evaluate();
    // Clears the task link of the first entry of the task: true when there
    // was one.
    static bool ForgetTask(const Task* task);
    // The met flag of the task's entry; false when the task has none.
    static bool IsTaskMet(const Task* task);

    static PhotoObjectiveEntry entries[AV_PHOTO_OBJECTIVE_CAPACITY];
    static uint32_t entryCount;
};

class PhotoContents {
  public:
    // Appends the object (nothing when 512 entries are used).
    static void Add(ObBase* object);
    // Stores the contents as a table under dkInPhotoObjectTable in the
    // row of the data: the writer's result (0).
    static int32_t Save(UtData& data, int32_t row);
    // The contents become those saved in the row of the data (its
    // dkInPhotoObjectTable): at most 512 rows; a row without one of the
    // three columns is skipped; without a table the contents are empty.
    static void Load(UtData& data, int32_t row);

    static PhotoContentEntry entries[AV_PHOTO_CONTENT_CAPACITY];
    static uint32_t count;
    // The squared distance limit of the last photo.
    static float distanceLimit;
};

// Builds the task's objective entry from its tsPhotoObjective rows; with
// checkOnly a table without rows answers false. False also when the task
// has no table, or no entry can be made (all 128 places hold tasks).
bool AddTaskPhotoObjectives(Task* task, bool checkOnly);

// Whether one of the vertices 0, step, 2 x step, ... below count, placed by
// the matrix, lies inside all six planes of the frustum.
bool AnyVertexInFrustum(const ClFrustum* frustum, const R0Matrix* matrix,
                        const R0ModelVertexItem* vertices, int32_t count, int32_t step);

// The unsquared distance limit at the view width, for the width photo mode
// began with: 120 there, 300 fully zoomed in (0.4). A start width of 0.4
// cannot zoom and keeps 120.
float PhotoDistanceLimit(float width, float startWidth);

// ---- The course of a photo ----

constexpr float AV_PHOTO_AIM_SPEED = 0.5487494f; // radians a second
constexpr float AV_PHOTO_AIM_LIMIT = 0.5235984f; // either way, about x and y
constexpr uint32_t AV_PHOTO_FLASH_OBJECT = 0x209000A0;
constexpr uint32_t AV_PHOTO_FLASH_MS = 1200;
constexpr uint32_t AV_PHOTO_SHOT_SOUND = 0x21A0013C;
constexpr uint32_t AV_PHOTO_FIRST_NUMBER = 1;
constexpr uint32_t AV_PHOTO_TEXTURE_SIZE = 512;
// The picture's rectangle in a view laid out for 800 x 600.
constexpr int32_t AV_PHOTO_LAYOUT_WIDTH = 800, AV_PHOTO_LAYOUT_HEIGHT = 600;
constexpr int32_t AV_PHOTO_RECT_X = 80, AV_PHOTO_RECT_Y = 72;
constexpr int32_t AV_PHOTO_RECT_WIDTH = 644, AV_PHOTO_RECT_HEIGHT = 456;

// Raised when a photo is to be taken after the frame's scene; the camera
// frame procedure takes it and lowers the flag.
extern bool PhotoCaptureRequest;

// The photo camera's procedures: aiming and the shot (1102 aiming, 1101
// after the shot), the flash wait (1104 while it lasts, then 1101 with the
// photo screen hidden and the capture requested), the end of photo mode
// (the "Photo" event; 1102).
int32_t PhotoAimProc(ObBase* object, uint32_t frameArgument);
int32_t PhotoFlashWaitProc(ObBase* object, uint32_t frameArgument);
int32_t PhotoModeEndProc(ObBase* object, uint32_t frameArgument);

// The picture's rectangle (x, y, width, height) in a view of that size,
// scaled from the 800 x 600 layout and truncated.
void PhotoCaptureRect(int32_t width, int32_t height, int32_t rect[4]);
// Takes the photo of the camera's picture: "Photo<n>.jpg" saved in the
// child's "Photos" folder; only once the file is saved are the contents
// recorded, the photo added to the inventory and the photo number
// advanced. Lowers the request; true when the photo was saved.
bool CapturePhoto(ObCamera* camera);
