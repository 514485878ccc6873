// Photo objectives: the contents of the last photo, the objective entries of
// the tasks and what the camera sees when a photo is taken.
#include "game/avatar/av_photo.h"

#include "game/avatar/av_cameras.h"
#include "game/characters/ch_pets.h"
#include "game/shell/gs_keys_catalogue.h"
#include "game/shell/gs_keys_interface.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_photo_subjects.h"
#include "game/shell/gs_tasks.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/cl_narrow.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"

#include <cmath>

// Works out which objects a photo shows and which tasks that photo satisfies.
// AddTaskPhotoObjectives turns a task's table into an entry of wanted ids; RecordContents filters
// the listed subjects through InPhoto into the contents and then sets the entries' met flags,
// which IsTaskMet reads. Both lists are fixed static arrays with a count, and only the places
// below the count mean anything. Loading contents or adding an entry does not set the flags:
// Evaluate or RecordContents must run before IsTaskMet can answer true.
PhotoObjectiveEntry PhotoObjectives::entries[AV_PHOTO_OBJECTIVE_CAPACITY];
uint32_t PhotoObjectives::entryCount = 0;
PhotoContentEntry PhotoContents::entries[AV_PHOTO_CONTENT_CAPACITY];
uint32_t PhotoContents::count = 0;
float PhotoContents::distanceLimit = AV_PHOTO_START_DISTANCE_LIMIT;

namespace {

constexpr float kZoomedInWidth = 0.4f;
constexpr float kFarLimit = 300.0f;
constexpr float kLimitRange = 180.0f;
// A start width this close to the zoomed-in width cannot zoom.
constexpr float kNoZoomSpan = 1e-6f;
constexpr int32_t kVertexStep = 2;
constexpr uint32_t kAllVertices = 0x3FF;

uint32_t EntriesInUse() {
    return PhotoObjectives::entryCount < AV_PHOTO_OBJECTIVE_CAPACITY ? PhotoObjectives::entryCount
                                                                     : AV_PHOTO_OBJECTIVE_CAPACITY;
}

// The ids stay in the array but a count of 0 hides them; entryCount is left alone, so the other
// entries keep their places.
void Free(PhotoObjectiveEntry& entry) {
    entry.count = 0;
    entry.task = nullptr;
    entry.met = false;
}

void Append(PhotoObjectiveEntry& entry, uint32_t id) {
    if (entry.count < AV_PHOTO_CONTENT_CAPACITY)
        entry.ids[entry.count++] = id;
}

// A non-zero u32 cell of the row, or 0.
uint32_t NonZeroCell(UtData* table, UtKeyId key, int32_t row) {
    const uint32_t* value = UtDataGetU32Ptr(table, nullptr, key, row);
    return value != nullptr ? *value : 0;
}

MpVector3D VectorKeyOf(ObBase* object, UtKeyId key) {
    const UtDict::Iterator it = object->Find(key);
    return it != object->end() && it->second.GetType() == UT_TYPE_VECTOR3D
               ? it->second.GetMpVector3D()
               : MpVector3D();
}

// The bounding sphere of the whole model.
void ModelSphere(const R0Model* model, MpVector3D* centre, float* radius) {
    *centre = model->centre;
    *radius = model->radius;
    if (model->bounds != nullptr)
        R0BoundsGetSphere(model->bounds, -1, radius, nullptr, centre);
}

// Whether the subject shows in the frustum within the squared distance
// from the eye.
bool InPhoto(ObDraw* subject, const ClFrustum& frustum, const MpVector3D& eye, float limit) {
    const R0Model* model = subject->GetModel();
    if (model == nullptr)
        return false;
    R0Matrix world;
    if (subject->ComputeWorldMatrix(&world) != 0)
        return false;
    MpVector3D centre;
    float radius = 0.0f;
    ModelSphere(model, &centre, &radius);
    // The box is a cube of side 2 x radius around the sphere, in model space, with the world
    // matrix to place it. It encloses the whole sphere, so passing it proves little; the vertices
    // decide below.
    const MpVector3D extent(radius, radius, radius);
    const ClOrientedBox box = {centre - extent, centre + extent, &world};
    if (ClFrustumClassifyBox(&frustum, &box) == CL_OUTSIDE)
        return false;
    const MpVector3D offset = subject->GetPositionVec(OB_SPACE_WORLD) - eye;
    // Strictly less: with a limit of 120, stored as 14400, a subject exactly 120 away is out. The
    // negated form also refuses a NaN distance.
    if (!(R0Vec3Dot(&offset, &offset) < limit))
        return false;
    R0ModelVertexItem* vertices = nullptr;
    int32_t count = 0;
    if (subject->GetVertices(&vertices, &count, kAllVertices, -1, -1, -1, false) != 0 ||
        vertices == nullptr)
        return false;
    return AnyVertexInFrustum(&frustum, &world, vertices, count, kVertexStep);
}

} // namespace

// Only the counts are reset. Old task pointers and flags stay in the arrays, out of reach of
// searches, until FindEntry frees the place on reuse; the subject list is not touched.
void ClearAreaPhotoRecords() {
    PhotoContents::count = 0;
    PhotoObjectives::entryCount = 0;
}

// ---- Subjects ----

uint32_t PhotoObjectives::AddSubject(ObDraw* object) {
    return PhotoSubjectAdd(object);
}

void PhotoObjectives::RemoveSubject(ObDraw* object) {
    PhotoSubjectRemove(object);
}

// ---- Contents ----

void PhotoContents::Add(ObBase* object) {
    if (object == nullptr || count >= AV_PHOTO_CONTENT_CAPACITY)
        return;
    PhotoContentEntry& entry = entries[count++];
    ObBase* pet = GetPetWithAI(false);
    entry.petKey = pet != nullptr && pet == object ? AvPhotoKeys::AvatarPet : AV_PHOTO_ANY;
    entry.instanceKey = object->GetIDKey();
    entry.typeKey = object->GetTypeKey();
}

int32_t PhotoContents::Save(UtData& data, int32_t row) {
    UtData table;
    for (uint32_t i = 0; i < count && i < AV_PHOTO_CONTENT_CAPACITY; ++i) {
        const int32_t at = int32_t(i);
        UtDataSetU32(&table, nullptr, AvPhotoKeys::dkInPhotoInstanceID, &entries[i].instanceKey,
                     at);
        UtDataSetU32(&table, nullptr, AvPhotoKeys::dkInPhotoTemplateID, &entries[i].typeKey, at);
        UtDataSetU32(&table, nullptr, AvPhotoKeys::dkInPhotoKeyID, &entries[i].petKey, at);
    }
    return UtDataSetData(&data, nullptr, AvPhotoKeys::dkInPhotoObjectTable, &table, row);
}

void PhotoContents::Load(UtData& data, int32_t row) {
    count = 0;
    UtData* table = UtDataGetDataPtr(&data, nullptr, AvPhotoKeys::dkInPhotoObjectTable, row);
    if (table == nullptr)
        return;
    const uint32_t rows = table->GetRowCount(nullptr);
    for (uint32_t i = 0; i < rows && count < AV_PHOTO_CONTENT_CAPACITY; ++i) {
        const int32_t at = int32_t(i);
        const uint32_t* instance =
            UtDataGetU32Ptr(table, nullptr, AvPhotoKeys::dkInPhotoInstanceID, at);
        const uint32_t* type =
            UtDataGetU32Ptr(table, nullptr, AvPhotoKeys::dkInPhotoTemplateID, at);
        const uint32_t* pet = UtDataGetU32Ptr(table, nullptr, AvPhotoKeys::dkInPhotoKeyID, at);
        if (instance == nullptr || type == nullptr || pet == nullptr)
            continue;
        // Only complete rows advance count, so there are no gaps: if row 1 of three lacks a
        // column, row 2 lands in place 1.
        entries[count++] = PhotoContentEntry{*pet, *instance, *type};
    }
}

// ---- Objective entries ----

PhotoObjectiveEntry* PhotoObjectives::FindEntry(const Task* task, bool create) {
    // A null task would match a freed entry in this search, so the callers here rule out null
    // first.
    const uint32_t used = EntriesInUse();
    for (uint32_t i = 0; i < used; ++i)
        if (entries[i].task == task)
            return &entries[i];
    if (!create || task == nullptr)
        return nullptr;
    PhotoObjectiveEntry* place = nullptr;
    // Freed places are passed over until the array is full: with 3 used and the middle one free, a
    // new task gets index 3 and entryCount becomes 4.
    if (used < AV_PHOTO_OBJECTIVE_CAPACITY) {
        place = &entries[used];
        entryCount = used + 1;
    } else {
        for (uint32_t i = 0; i < used && place == nullptr; ++i)
            if (entries[i].task == nullptr)
                place = &entries[i];
    }
    if (place == nullptr)
        return nullptr;
    // A reused place can still hold ids and a met flag, since ForgetTask clears only the task and
    // ClearAreaPhotoRecords only the counts.
    Free(*place);
    place->task = task;
    return place;
}

void PhotoObjectives::ClearEntry(const Task* task) {
    if (task == nullptr)
        return;
    if (PhotoObjectiveEntry* entry = FindEntry(task, false))
        Free(*entry);
}

bool PhotoObjectives::IdMatchesContent(const PhotoContentEntry& content, uint32_t id) {
    return id == AV_PHOTO_ANY || id == content.instanceKey || id == content.typeKey ||
           id == content.petKey;
}

bool PhotoObjectives::IsEntryMet(const PhotoObjectiveEntry& entry) {
    // An entry without ids is met even by an empty photo. Only the first id is tested here;
    // AV_PHOTO_ANY further on is left to IdMatchesContent and then needs at least one object in
    // the photo.
    if (entry.count == 0 || entry.ids[0] == AV_PHOTO_ANY)
        return true;
    const uint32_t ids =
        entry.count < AV_PHOTO_CONTENT_CAPACITY ? entry.count : AV_PHOTO_CONTENT_CAPACITY;
    const uint32_t seen = PhotoContents::count < AV_PHOTO_CONTENT_CAPACITY
                              ? PhotoContents::count
                              : AV_PHOTO_CONTENT_CAPACITY;
    // Each id must be found, but ids do not use contents up: one pet in the photo meets both
    // AvatarPet and its type key, and an id listed twice needs one object.
    for (uint32_t i = 0; i < ids; ++i) {
        bool found = false;
        for (uint32_t c = 0; c < seen && !found; ++c)
            found = IdMatchesContent(PhotoContents::entries[c], entry.ids[i]);
        if (!found)
            return false;
    }
    return true;
}

// Also covers freed entries, which come out met for want of ids; IsTaskMet looks up by task and so
// never lands on them.
void PhotoObjectives::Evaluate() {
    const uint32_t used = EntriesInUse();
    for (uint32_t i = 0; i < used; ++i)
        entries[i].met = IsEntryMet(entries[i]);
}

bool PhotoObjectives::ForgetTask(const Task* task) {
    if (task == nullptr)
        return false;
    PhotoObjectiveEntry* entry = FindEntry(task, false);
    if (entry == nullptr)
        return false;
    entry->task = nullptr;
    return true;
}

bool PhotoObjectives::IsTaskMet(const Task* task) {
    const PhotoObjectiveEntry* entry = task != nullptr ? FindEntry(task, false) : nullptr;
    return entry != nullptr && entry->met;
}

bool AddTaskPhotoObjectives(Task* task, bool checkOnly) {
    if (task == nullptr || task->record == nullptr)
        return false;
    UtData* table = UtDataGetDataPtr(task->record, nullptr, GsQuestKeys::tsPhotoObjective, 0);
    if (table == nullptr)
        return false;
    const uint32_t rows = table->GetRowCount(nullptr);
    // The checks come before ClearEntry, so a refusal here keeps the entry the task already had.
    // checkOnly changes nothing else: with rows present the entry is rebuilt as usual.
    if (checkOnly && rows == 0)
        return false;
    // Starts from an unmet entry without old ids. With all 128 places used, the one just freed is
    // available to FindEntry.
    PhotoObjectives::ClearEntry(task);
    PhotoObjectiveEntry* entry = PhotoObjectives::FindEntry(task, true);
    if (entry == nullptr)
        return false;
    for (uint32_t i = 0; i < rows; ++i) {
        uint32_t id = NonZeroCell(table, GsCatalogueKeys::tfObjectNsName, int32_t(i));
        if (id == 0)
            id = NonZeroCell(table, GsCatalogueKeys::tfInstanceName, int32_t(i));
        if (id != 0)
            Append(*entry, id);
    }
    if (entry->count == 0)
        Append(*entry, AV_PHOTO_ANY);
    return true;
}

// ---- What the camera sees ----

float PhotoDistanceLimit(float width, float startWidth) {
    // The limit falls linearly as the view widens: from a start width of 1.0, span is 0.6 and a
    // width of 0.7 gives 300 - 0.3 x 180 / 0.6 = 210. Widths outside the range are not clamped.
    const float span = startWidth - kZoomedInWidth;
    if (std::fabs(span) <= kNoZoomSpan)
        return kFarLimit - kLimitRange;
    return kFarLimit - (width - kZoomedInWidth) * kLimitRange / span;
}

bool AnyVertexInFrustum(const ClFrustum* frustum, const R0Matrix* matrix,
                        const R0ModelVertexItem* vertices, int32_t count, int32_t step) {
    if (frustum == nullptr || matrix == nullptr || vertices == nullptr || step <= 0)
        return false;
    // Only vertices are tested, so a face that crosses the view with all its tested corners
    // outside is not noticed.
    for (int32_t i = 0; i < count; i += step) {
        const MpVector3D local(vertices[i].position[0], vertices[i].position[1],
                               vertices[i].position[2]);
        MpVector3D world;
        R0MatrixTransformPoint(matrix, &local, &world);
        if (ClFrustumClassifyPoint(frustum, &world) == CL_INSIDE)
            return true;
        // Leaving here also keeps i += step from overflowing when step is large. For count 5 and
        // step 2 the indices are 0, 2 and 4.
        if (count - i <= step) // the next index would be past the end
            break;
    }
    return false;
}

void PhotoObjectives::RecordContents() {
    // Without a camera the photo counts as empty, and the flags are still renewed below.
    PhotoContents::count = 0;
    ObCamera* camera = CurrentCamera;
    if (camera != nullptr) {
        const float startWidth = VectorKeyOf(camera, GsInterfaceKeys::dkFOV).x;
        float width = 0.0f;
        camera->GetFieldOfView(&width, nullptr);
        const float limit = PhotoDistanceLimit(width, startWidth);
        PhotoContents::distanceLimit = limit * limit;

        // A copy, so the camera's own view is not narrowed. ClFrustumUpdate has to follow the new
        // angles before the tests use them; a view angle of 0.6 shrinks to 0.5.
        ClFrustum frustum = *camera->GetFrustum();
        frustum.horizontalFov *= AV_PHOTO_VIEW_SHARE;
        frustum.verticalFov *= AV_PHOTO_VIEW_SHARE;
        ClFrustumUpdate(&frustum);
        const MpVector3D eye = camera->GetPositionVec(OB_SPACE_WORLD);

        const uint32_t subjects = PhotoSubjectCount();
        for (uint32_t i = 0; i < subjects; ++i) {
            ObDraw* subject = GsAsDraw(PhotoSubjectAt(i));
            if (subject != nullptr && InPhoto(subject, frustum, eye, PhotoContents::distanceLimit))
                PhotoContents::Add(subject);
        }
    }
    const uint32_t used = EntriesInUse();
    for (uint32_t i = 0; i < used; ++i)
        if (entries[i].task != nullptr)
            entries[i].met = IsEntryMet(entries[i]);
}
