// Typed resource services of the graphics and interface layers: fonts and
// the slot's font map, masks, bitmaps, textures by name, and the slot's
// native controls.
#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_mask.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_load.h"
#include "engine/graphics/ui_native_control.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_local.h"
#include "engine/platform/rs_resource_manager.h"

namespace {

// Hands out fonts, masks, bitmaps and textures, and records in the caller's level slot which fonts
// and native controls belong to it. Each record is a list node allocated from heap 0, added at the
// head of the slot's list and returned to heap 0 once unlinked. Single items leave through
// DeleteFont and UnregisterNativeControl; RsSlotDeleteFonts and RsSlotForgetControls empty a whole
// list. Font elements are locked by GetFont and need a matching ReleaseFont.
constexpr int32_t kNoNativeFont = -1;

// The memory is raw and may be null. Callers fill the whole node before linking it, and must free
// it to heap 0.
template <typename Node> Node* NewHeap0Node() {
    return static_cast<Node*>(R0MemAllocFromHeap(sizeof(Node), 0));
}

// Unlinks and returns the node whose `field` is `value`, or null.
template <typename Node, typename Value>
Node* Unlink(Node** head, Value* Node::*field, const Value* value) {
    // Walks the links rather than the nodes, so removing the head needs no special case. In a list
    // A, B, C, a search for B stops with link at A's next field, which then receives C.
    for (Node** link = head; *link != nullptr; link = &(*link)->next) {
        Node* node = *link;
        if (node->*field == value) {
            *link = node->next;
            // The node is not freed here; that is left to the caller.
            return node;
        }
    }
    return nullptr;
}

// A control of a kind without a case is left as it is.
void DestroyControl(R0NativeControl* control) {
    switch (control->kind) {
    case R0_NATIVE_EDIT:
        R0EditItemDestroy(control);
        break;
    case R0_NATIVE_MEDIA:
        R0MediaItemDestroy(control);
        break;
    case R0_NATIVE_FLASH:
        R0FlashItemDestroy(control);
        break;
    default:
        break;
    }
}

} // namespace

// ---- Fonts ----

int32_t RsResourceManager::GetFont(uint32_t id, void** outElement) {
    if (outElement == nullptr)
        return RS_ERR_NULL;
    RsResourceRequest request{RsFourCC("FtFm"), id, nullptr, 0};
    const int32_t result = LockResource(&request, nullptr);
    *outElement = request.data; // stays locked until ReleaseFont
    return result;
}

void* RsResourceManager::GetFont(uint32_t id) {
    // This form drops the result code but takes the same lock, so a successful call still needs
    // ReleaseFont.
    void* element = nullptr;
    GetFont(id, &element);
    return element;
}

int32_t RsResourceManager::ReleaseFont(uint32_t id) {
    RsResourceRequest request{RsFourCC("FtFm"), id, nullptr, 0};
    return UnlockResource(&request);
}

int32_t RsResourceManager::CreateFont(const void* record, int32_t width, int32_t height,
                                      uint32_t style, R0Font** out) {
    if (out == nullptr)
        return RS_ERR_NULL;
    *out = nullptr;
    if (record == nullptr || width == 0 || height == 0)
        return RS_ERR_NULL;
    // The node is allocated before the font, so nothing can fail once the font exists and no path
    // has to destroy a finished font.
    RsFontNode* node = NewHeap0Node<RsFontNode>();
    if (node == nullptr)
        return RS_ERR_NO_MEMORY;
    // The handle record outlives the level heap, which is reset before the
    // slot that frees the font.
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    R0Font* font = R0FontCreateFromResource(record, width, height, style);
    // The caller's heap is restored before the font is tested, so both the failure and the success
    // path return with it current.
    R0MemSetCurrentHeap(heap);
    if (font == nullptr) {
        R0MemFreeFromHeap(node, 0);
        return kNoNativeFont;
    }
    RsLevelSlot& slot = CallerSlot();
    *node = RsFontNode{font, record, slot.fonts};
    slot.fonts = node;
    *out = font;
    return RS_OK;
}

R0Font* RsResourceManager::CreateFont(const void* record, int32_t width, int32_t height,
                                      uint32_t style) {
    // Stays null on every failure, because the other form stores a font only when it succeeds.
    R0Font* font = nullptr;
    CreateFont(record, width, height, style, &font);
    return font;
}

int32_t RsResourceManager::DeleteFont(R0Font* font) {
    // Only the caller's slot is searched. A font that is not listed there, or was already deleted,
    // is refused and not destroyed.
    RsFontNode* node = font != nullptr ? Unlink(&CallerSlot().fonts, &RsFontNode::font,
                                                static_cast<const R0Font*>(font))
                                       : nullptr;
    if (node == nullptr)
        return RS_ERR_NULL;
    R0FontDestroy(font);
    R0MemFreeFromHeap(node, 0);
    return RS_OK;
}

void RsSlotDeleteFonts(RsLevelSlot& slot) {
    while (RsFontNode* node = slot.fonts) {
        // The list moves on before the node is freed, since next is read from the node.
        slot.fonts = node->next;
        R0FontDestroy(node->font);
        R0MemFreeFromHeap(node, 0);
    }
}

// ---- Masks and bitmaps ----

R0Bitmap* RsResourceManager::CreateMask(uint32_t id) {
    RsResourceRequest request{RsFourCC("MkFm"), id, nullptr, 0};
    if (LockResource(&request, nullptr) < 0)
        return nullptr;
    // The mask has to be made before the unlock, while the record's bytes are still held.
    R0Bitmap* copy = R0MaskFromRecord(static_cast<RsRecord*>(request.data), 0, 2, 1);
    UnlockResource(&request);
    return copy;
}

R0Bitmap* RsResourceManager::CreateBitmap(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    return R0BitmapCreate(width, height, bitsPerPixel);
}

R0Bitmap* RsResourceManager::DeleteBitmap(R0Bitmap* bitmap) {
    R0BitmapFree(bitmap);
    // The null result lets a caller release and clear its pointer in one assignment.
    return nullptr;
}

// ---- Textures by name ----

int32_t R0TextureLoadFromFile(uint32_t location, const char* path, uint32_t kind) {
    return R0TextureLoadDefault(location, path, kind, 0);
}

int32_t R0TextureCreateNamed(const char* name, uint32_t width, uint32_t height, uint32_t format,
                             uint32_t flags) {
    return R0TextureCreate(name, width, height, format, flags, 0);
}

// ---- Native controls ----

int32_t RsResourceManager::RegisterNativeControl(R0NativeControl* control) {
    if (control == nullptr)
        return RS_ERR_NULL;
    RsLevelSlot& slot = CallerSlot();
    // Registering a control twice keeps one node, so one unregister removes it and
    // RsSlotForgetControls cannot destroy it twice.
    for (const RsControlNode* node = slot.nativeControls; node != nullptr; node = node->next)
        if (node->control == control)
            return RS_OK;
    RsControlNode* node = NewHeap0Node<RsControlNode>();
    if (node == nullptr)
        return RS_ERR_NO_MEMORY;
    *node = RsControlNode{control, slot.nativeControls};
    slot.nativeControls = node;
    return RS_OK;
}

int32_t RsResourceManager::UnregisterNativeControl(R0NativeControl* control) {
    // Only the node is freed; the control stays alive. An unknown control is no error, and null
    // matches nothing because registration refuses it.
    if (RsControlNode* node = Unlink(&CallerSlot().nativeControls, &RsControlNode::control,
                                     static_cast<const R0NativeControl*>(control)))
        R0MemFreeFromHeap(node, 0);
    return RS_OK;
}

void RsSlotForgetControls(RsLevelSlot& slot, bool destroy) {
    while (RsControlNode* node = slot.nativeControls) {
        // The node leaves the list before the control is destroyed, so an unregister call made
        // during the destruction would not find it and free it a second time.
        slot.nativeControls = node->next;
        if (destroy)
            DestroyControl(node->control);
        R0MemFreeFromHeap(node, 0);
    }
}
