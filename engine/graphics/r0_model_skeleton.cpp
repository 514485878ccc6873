// A character model's bones: the hierarchy walked in model space with the
// model's bone callbacks, the pose kept up to date, the bone queries and
// the character's bounding spheres.
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_file.h"
#include "engine/render/pr_math.h"
#include "engine/scene/cl_intersect.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// a then b (points are row vectors).
PR_Matrix Then(const PR_Matrix& a, const PR_Matrix& b) {
    PR_Matrix out;
    // The operands are swapped because matrixProduct takes the later transform first. Every chain
    // built below relies on this order.
    PR_Math.matrixProduct(&b, &a, &out);
    return out;
}

// Rows 0 to 2 carry rotation and scale and row 3 the translation. The fourth column is not copied.
void ToModelMatrix(const PR_Matrix& from, R0Matrix* to) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            to->m[r][c] = from.m[r][c];
}

// The fourth column of the target keeps its old values, so the caller must pass a matrix that
// already has a valid one, such as a finished world matrix or the identity.
void FromModelMatrix(const R0Matrix& from, PR_Matrix* to) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            to->m[r][c] = from.m[r][c];
}

// The bones the model's per-bone arrays were made for (level 0's).
int32_t BoneArrayCount(const R0Model* model) {
    // A count of 0 makes the callers skip their array writes. The shown character may have more
    // bones than level 0's, so a bone index has to be compared with this count before it indexes
    // bonePositions, boneRecords or boneWorldPositions.
    const R0CharacterPart* part = R0CharacterBonePart(model->levelCharacter);
    return model->boneRecords != nullptr && part != nullptr ? part->boneCount : 0;
}

// The search relies on the list being sorted by ascending bone. With nodes for bones 2, 5 and 9, a
// search for 4 stops at 5 and returns null; a node placed out of order could be missed.
const R0BoneCallbackNode* CallbackFor(const R0Model* model, int32_t bone) {
    for (const R0BoneCallbackNode* node = model->boneCallbacks; node != nullptr; node = node->next)
        if (node->bone >= bone)
            return node->bone == bone ? node : nullptr;
    return nullptr;
}

// What stays the same during one walk, passed by reference through the recursion. The local
// transforms come from the states of bones, while the results go into its object's segments and
// the model's arrays.
struct BoneWalk {
    R0Model* model;
    R0Character* character;
    PR_Entity* bones;
    bool callbacks; // the model's bone list
};

// The callback may replace the bone's world matrix and asks with bit 1 for
// its position, with bit 2 for its rotation, both relative to the linked
// bone's world matrix when the bone has a link.
void CallBack(const BoneWalk& walk, PR_Segment& segment, PR_Matrix* world) {
    const R0BoneCallbackNode* node = CallbackFor(walk.model, segment.index);
    if (node == nullptr)
        return;
    R0Matrix matrix;
    ToModelMatrix(*world, &matrix);
    // The callback edits a copy, so a result of 0 drops whatever it wrote and the bone keeps its
    // animated matrix.
    const int32_t result = node->callback(0, &matrix.m[0][0], segment.index, node->user);
    if (result == 0)
        return;
    // The new matrix goes back to WalkBone, which stores it and hands it to the children, so they
    // follow the replaced bone.
    FromModelMatrix(matrix, world);
    walk.character->poseValid = 0;
    // A bone beyond the arrays still keeps its replaced world matrix; only the recording of its
    // position and rotation is skipped.
    if (segment.index >= BoneArrayCount(walk.model))
        return;
    R0Matrix relative = matrix;
    // The parent's world matrix is already the one of this walk, since a bone stores its own
    // before its children are visited. Without rotation or scale, a parent at x = 10 and a bone at
    // x = 13 give a relative x of 3.
    if (segment.parent != nullptr) {
        R0Matrix parent, inverse;
        ToModelMatrix(segment.parent->world, &parent);
        R0MatrixInverse(&parent, &inverse);
        R0MatrixMultiply(&matrix, &inverse, &relative);
    }
    if (result & 0x2)
        R0MatrixGetTranslation(&relative, &walk.model->bonePositions[segment.index]);
    if (result & 0x4) {
        PR_Matrix rotation;
        // The identity supplies the fourth column, which FromModelMatrix leaves alone. The
        // translation it copies is then cleared so that only the upper 3 x 3 part reaches the
        // quaternion conversion.
        PR_IdentityMatrix(&rotation);
        FromModelMatrix(relative, &rotation);
        rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0;
        PR_Quaternion q;
        PR_MatrixToQuaternion(&rotation, &q);
        // The quaternion overwrites the first bytes of the bone's record, and anything after it in
        // the record stays as it was.
        std::memcpy(walk.model->boneRecords[segment.index], &q, sizeof q);
    }
}

// Declared ahead because WalkBone and WalkChain call each other.
void WalkChain(const BoneWalk& walk, PR_Segment* first, const PR_Matrix& parentWorld,
               const PR_Matrix& parentRotation, int32_t depth);

// The bone, then its children under it.
void WalkBone(const BoneWalk& walk, PR_Segment* segment, const PR_Matrix& parentWorld,
              const PR_Matrix& parentRotation, int32_t depth) {
    // States are indexed by the segment's own index, not by the order of the walk.
    const PR_SegmentState& state = walk.bones->states[segment->index];
    PR_Matrix inversePivot, scale, pivot, translate;
    PR_TranslateMatrix(&inversePivot, -segment->pivot.x, -segment->pivot.y, -segment->pivot.z);
    PR_ScaleMatrix(&scale, state.scale.x, state.scale.y, state.scale.z);
    PR_TranslateMatrix(&pivot, segment->pivot.x, segment->pivot.y, segment->pivot.z);
    PR_TranslateMatrix(&translate, state.position.x, state.position.y, state.position.z);
    // Scale and rotation act about the pivot, which is moved to the origin and back, and the
    // translation comes last. With the pivot at x = 10, a scale of 2, no rotation and no
    // translation, a point at x = 12 goes to 2, 4 and then 14, while the pivot itself stays at 10.
    PR_Matrix local = Then(Then(Then(Then(inversePivot, scale), state.rotation), pivot), translate);
    PR_Matrix world = Then(local, parentWorld);
    // This has to come before world is stored, so that the segment, the recorded position and the
    // children all get the callback's matrix.
    if (walk.callbacks)
        CallBack(walk, *segment, &world);
    // Gathers the state rotations down the hierarchy, without scale, pivot or translation.
    segment->parentNormal = Then(state.rotation, parentRotation);
    // Stored before the children are walked, because CallBack reads it through their parent
    // pointer.
    segment->world = world;
    // Only the walk that runs callbacks fills this array. Other parts number their segments from 0
    // as well and would overwrite the entries.
    if (walk.callbacks && segment->index < BoneArrayCount(walk.model))
        walk.model->boneWorldPositions[segment->index] =
            MpVector3D(world.m[3][0], world.m[3][1], world.m[3][2]);
    if (segment->child != nullptr)
        WalkChain(walk, segment->child, world, segment->parentNormal, depth + 1);
}

// A first child and its siblings, last to first. The links form a tree
// (checked when the object was read); the depth bounds the walk anyway.
void WalkChain(const BoneWalk& walk, PR_Segment* first, const PR_Matrix& parentWorld,
               const PR_Matrix& parentRotation, int32_t depth) {
    // Each child or sibling link adds one to the depth. A tree of n segments has no path longer
    // than n - 1 links, so the bound never cuts a valid one short.
    if (first == nullptr || depth > walk.bones->object->segmentCount)
        return;
    // Siblings get the same parent matrices, so none of them depends on the result of another.
    if (first->sibling != nullptr)
        WalkChain(walk, first->sibling, parentWorld, parentRotation, depth + 1);
    WalkBone(walk, first, parentWorld, parentRotation, depth);
}

// Looks in the shown character, not in level 0's. The segment belongs to an object that instances
// share, so its matrices are those of the last walk, whichever instance that was for.
const PR_Segment* BoneSegment(const R0Model* model, int32_t bone) {
    const R0CharacterPart* part =
        model != nullptr ? R0CharacterBonePart(model->character) : nullptr;
    if (part == nullptr || bone < 0 || bone >= part->boneCount)
        return nullptr;
    return &part->bones->object->segments[bone];
}

} // namespace

// Walks every part that has bones and states, reading the states as they are. They must therefore
// hold the wanted pose before this call.
void R0ModelUpdateBones(R0Model* model, R0Character* character) {
    if (model == nullptr || character == nullptr)
        return;
    const R0CharacterPart* listed = R0CharacterBonePart(character);
    for (int32_t p = 0; p < character->partCount; ++p) {
        R0CharacterPart& part = character->parts[p];
        if (part.bones == nullptr || part.boneCount <= 0 || part.bones->states == nullptr)
            continue;
        // Callbacks run only for the part whose bones the queries report, and only while the
        // character is the one the model shows. Other parts, and other characters passed in, get
        // plain matrices and leave the model's arrays alone.
        const BoneWalk walk{model, character, part.bones,
                            &part == listed && character == model->character};
        // The identity as parent puts the resulting matrices in model space.
        PR_Matrix identity;
        PR_IdentityMatrix(&identity);
        PR_Object* object = part.bones->object;
        // Roots are the bones without a parent.
        for (int32_t b = 0; b < object->segmentCount; ++b) {
            PR_Segment* root = &object->segments[b];
            // Roots go straight to WalkBone, which does not follow their sibling links; the loop
            // finds each root by itself, and WalkChain would visit some twice. Segments flagged as
            // linked are not started from here even when they have no parent.
            if (root->parent == nullptr && (root->flags & PR_SEGMENT_LINKED) == 0)
                WalkBone(walk, root, identity, identity, 0);
        }
    }
}

namespace {
// The shown character's type: its objects are shared by its instances, so
// the type records which pose they hold (deform flag, time bits,
// animation).
CHR_Type* PosedType(const R0Model* model) {
    const R0Character* character = model != nullptr ? model->character : nullptr;
    if (character == nullptr || CHR_Registry.types == nullptr || character->type < 0 ||
        character->type >= CHR_Registry.capacity)
        return nullptr;
    return &CHR_Registry.types[character->type];
}
// Comparing the bits makes the test exact, so the smallest change of time counts as a new pose.
int32_t TimeBits(const R0Character* character) {
    int32_t time;
    std::memcpy(&time, &character->time, sizeof time);
    return time;
}
} // namespace

// Brings the shown character's bones up to date, doing nothing if the shared objects already hold
// the wanted pose.
void R0ModelUpdatePose(R0Model* model, int32_t deform) {
    const CHR_Type* type = PosedType(model);
    if (type == nullptr)
        return;
    R0Character* character = model->character;
    // The type remembers only the last pose. If one instance is posed at time 10 and another of
    // the same type at time 20, the first no longer matches and is evaluated again. A pose made
    // with deform 1 also serves a request for 0, but not the reverse.
    const bool current = character->poseValid && type->runtime[0] >= deform &&
                         type->runtime[1] == TimeBits(character) &&
                         type->runtime[2] == character->animation;
    // With callbacks the pose is evaluated on each call, since what they return can change while
    // time and animation stay the same.
    if (current && model->boneCallbacks == nullptr)
        return;
    // A bone callback that changes a matrix clears it again.
    character->poseValid = 1;
    R0AnimEvaluatePose(model, character, 0, deform, 0);
    R0ModelMarkPosed(model, deform);
}

// Only records the pose and evaluates nothing, so it must follow the work that put the shared
// objects into that pose. Calling it early would make R0ModelUpdatePose skip an evaluation that is
// still due.
void R0ModelMarkPosed(R0Model* model, int32_t deform) {
    CHR_Type* type = PosedType(model);
    if (type == nullptr)
        return;
    type->runtime[0] = deform;
    type->runtime[1] = TimeBits(model->character);
    type->runtime[2] = model->character->animation;
}

// ---- Bone queries ----

int32_t R0ModelGetBoneCount(const R0Model* model) {
    const R0CharacterPart* part =
        model != nullptr ? R0CharacterBonePart(model->character) : nullptr;
    return part != nullptr ? part->boneCount : 0;
}

// Case is ignored and bones without a name are passed over. If several bones share a name, the
// lowest index wins.
int32_t R0ModelFindBone(const R0Model* model, const char* name) {
    if (name == nullptr)
        return R0_MODEL_NO_BONE;
    const int32_t count = R0ModelGetBoneCount(model);
    for (int32_t b = 0; b < count; ++b) {
        const PR_Segment* segment = BoneSegment(model, b);
        if (segment->name != nullptr && PR_CompareNoCase(segment->name, name) == 0)
            return b;
    }
    return R0_MODEL_NO_BONE;
}

// A bad index and a bone without a parent give separate constants, R0_MODEL_NO_BONE and
// R0_MODEL_BONE_NO_LINK.
int32_t R0ModelGetBoneLink(const R0Model* model, int32_t bone) {
    const PR_Segment* segment = BoneSegment(model, bone);
    if (segment == nullptr)
        return R0_MODEL_NO_BONE;
    return segment->parent != nullptr ? segment->parent->index : int32_t(R0_MODEL_BONE_NO_LINK);
}

// Returns 0 on success and 1 for a bad bone. The position is the one left by the last walk, as the
// pose is not updated here, and a null out merely tests the index.
int32_t R0ModelGetBonePosition(const R0Model* model, int32_t bone, MpVector3D* out) {
    const PR_Segment* segment = BoneSegment(model, bone);
    if (segment == nullptr)
        return 1;
    if (out != nullptr)
        *out = MpVector3D(segment->world.m[3][0], segment->world.m[3][1], segment->world.m[3][2]);
    return 0;
}

int32_t R0ModelGetBoneWorldPosition(R0Model* model, int32_t bone, R0Matrix* out) {
    if (BoneSegment(model, bone) == nullptr)
        return 1;
    // The stored matrix may belong to an older time or another instance, so the pose is refreshed
    // before it is read.
    R0ModelUpdatePose(model, 0);
    R0Matrix matrix;
    ToModelMatrix(BoneSegment(model, bone)->world, &matrix);
    if (out != nullptr) {
        *out = matrix;
        // The whole matrix is returned, not just a position, and its axes are orthonormalized,
        // which takes the bone's scale out of them. It is in model space, since the walk starts
        // from the identity.
        R0MatrixOrthonormalize(&matrix, out);
    }
    return 0;
}

// ---- Bounds ----

int32_t R0ModelCharacterBounds(R0Model* model, int32_t bone, MpVector3D* outCentre,
                               float* outRadius, int32_t enclosing) {
    const R0Character* character = model != nullptr ? model->character : nullptr;
    if (character == nullptr)
        return 1;
    // These values are also reported, with a result of 0, when no mesh or no vertex is found.
    MpVector3D centre(0, 0, 0);
    float radius = 0;
    if (bone < 0) {
        // The type's box: around every part's mesh.
        ClAxisBox box{MpVector3D(FLT_MAX, FLT_MAX, FLT_MAX),
                      MpVector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX)};
        bool any = false;
        for (int32_t p = 0; p < character->partCount; ++p) {
            const PR_Entity* entity = character->parts[p].entity;
            if (entity == nullptr || entity->object == nullptr)
                continue;
            // The extents come in pairs, minimum then maximum, for x, y and z.
            const float* e = entity->object->box.extents;
            box.min = MpVector3D(std::min(box.min.x, e[0]), std::min(box.min.y, e[2]),
                                 std::min(box.min.z, e[4]));
            box.max = MpVector3D(std::max(box.max.x, e[1]), std::max(box.max.y, e[3]),
                                 std::max(box.max.z, e[5]));
            any = true;
        }
        // Without a mesh the box is still inverted, from FLT_MAX to -FLT_MAX, and must not be
        // turned into a sphere.
        if (any) {
            R0Sphere sphere;
            if (enclosing != 0)
                ClBoxToSphere(&box, &sphere);
            else
                ClBoxToInnerSphere(&box, &sphere);
            centre = sphere.centre;
            radius = sphere.radius;
        }
    } else {
        // The skin vertices the bone moves with a weight above 0.3: their
        // mean and the largest distance from it (none: a point at the
        // origin).
        auto visit = [&](auto&& use) {
            for (int32_t p = 0; p < character->partCount; ++p) {
                const R0CharacterPart& part = character->parts[p];
                const PR_Skin* skin = part.skin;
                const PR_Object* mesh = part.entity != nullptr ? part.entity->object : nullptr;
                if (skin == nullptr || skin->weights == nullptr || mesh == nullptr)
                    continue;
                // Skin and mesh segments are paired by index, and the smaller count bounds both
                // this loop and the one over the vertices.
                for (int32_t s = 0; s < skin->segmentCount && s < mesh->segmentCount; ++s) {
                    const PR_Segment& segment = mesh->segments[s];
                    const int32_t n = std::min(skin->vertexCounts[s], segment.vertexCount);
                    for (int32_t v = 0; v < n && skin->weights[s] != nullptr; ++v) {
                        const PR_WeightEntry& entry = skin->weights[s][v];
                        for (int32_t k = 0; k < entry.count; ++k)
                            if (entry.influences[k].bone == uint32_t(bone) &&
                                entry.influences[k].weight > 0.3f) {
                                const float* q = segment.vertices[v].position;
                                use(MpVector3D(q[0], q[1], q[2]));
                                // A vertex is used once, even if the bone appears twice among its
                                // influences.
                                break;
                            }
                    }
                }
            }
        };
        int32_t count = 0;
        MpVector3D sum(0, 0, 0);
        // Two passes are needed because the distances are measured from the finished mean.
        // Vertices at x = 0, 0 and 6 give a centre of 2 and a radius of 4.
        visit([&](const MpVector3D& q) {
            sum = MpVector3D(sum.x + q.x, sum.y + q.y, sum.z + q.z);
            ++count;
        });
        if (count > 0) {
            centre = MpVector3D(sum.x / float(count), sum.y / float(count), sum.z / float(count));
            visit([&](const MpVector3D& q) {
                radius = std::max(radius, std::sqrt(R0Vec3DistanceSquared(&centre, &q)));
            });
        }
    }
    if (outCentre != nullptr)
        *outCentre = centre;
    if (outRadius != nullptr)
        *outRadius = radius;
    return 0;
}

// Writes at most `most` objects and returns how many. A model without a character yields its
// single object, and parts without a mesh leave no gap in the array.
int32_t R0ModelShownObjects(const R0Model* model, PR_Object** out, int32_t most) {
    if (model == nullptr || out == nullptr || most <= 0)
        return 0;
    if (model->character == nullptr) {
        if (model->object == nullptr)
            return 0;
        out[0] = model->object;
        return 1;
    }
    int32_t count = 0;
    for (int32_t p = 0; p < model->character->partCount && count < most; ++p) {
        const PR_Entity* entity = model->character->parts[p].entity;
        if (entity != nullptr && entity->object != nullptr)
            out[count++] = entity->object;
    }
    return count;
}
