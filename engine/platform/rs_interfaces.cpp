// Interfaces made from "IfFm" records: the screen from its header, its items
// from their item records, and the objects the plain items show.
//
// An "IfFm" element is {u32 item count, u32 runtime flags, u32, 24-byte
// interface header, items}; it has been converted to native order when it
// was read, and its walk is checked again here against the element's size.
#include "engine/graphics/ui_edit_control.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_position.h"
#include "engine/util/ut_debug.h"

#include <new>

namespace {

constexpr uint32_t INTERFACE_HEADER_AT = 12;
constexpr uint32_t INTERFACE_ITEMS_AT = 12 + 24;
constexpr uint32_t SMALLEST_ITEM = RS_UI_ITEM_HEADER + 20; // the plain item without member
constexpr int32_t RS_ERR_FULL = -6;

// Kills and unregisters the object an item shows.
void DropItemObject(UiItem* item) {
    ObPosition* object = item->GetObject();
    if (object == nullptr)
        return;
    item->SetObject(nullptr);
    RsResourceManager::DiscardObject(object);
}

void DeleteItem(UiItem* item) {
    DropItemObject(item);
    delete item;
}

// The object of a plain item's member record (`size` bytes with its class
// data): a new instance of the caller's slot, bound and registered; null
// (reported) when it cannot be made. A camera made but not listed counts
// as made.
ObPosition* CreateMemberObject(const uint8_t* member, uint32_t size, const UiItem* item) {
    const uint32_t recordId = RsReadU32(member);
    const void* classData =
        (RsReadU16(member + 6) & RS_MEMBER_HAS_DATA) ? member + RS_MEMBER_SIZE : nullptr;
    ObBase* object = nullptr;
    RsResourceManager::CreateObjectFromRecord(recordId, classData, size - RS_MEMBER_SIZE, &object);
    ObPosition* positioned = dynamic_cast<ObPosition*>(object);
    int32_t result = RS_ERR_NULL;
    if (positioned != nullptr) {
        object->instanceKey = RsReadU32(member + 12);
        object->instanceId = RsResourceManager::NewInstanceId();
        result = RsResourceManager::RegisterObject(object);
    }
    if (result < 0) {
        // An item shows positioned objects only.
        if (object != nullptr)
            RsResourceManager::DiscardObject(object);
        UtDebugPrint("WARNING: RsResourceManager::ProcessUiItemList --> Unable to create object "
                     "type %x for UiItem type %x.\n",
                     recordId, uint32_t(item->typeId));
        return nullptr;
    }
    RsResourceManager::BindInstance(object, object->GetID(), object->GetIDKey());
    return positioned;
}

// Kills the objects of the interface's items and deletes it with them.
void DiscardInterface(UiInterface* ui) {
    for (int32_t i = 0; i < ui->SizeOf(); ++i)
        DropItemObject(ui->GetItemAt(i));
    delete ui;
}

} // namespace

int32_t RsResourceManager::CreateUiItem(void* record, uint32_t available, UiItem** out) {
    *out = nullptr;
    if (available < RS_UI_ITEM_HEADER)
        return RS_ERR_CONVERT;
    const uint16_t type = RsReadU16(record);
    const RsUiItemInt* info = RsUiItemIntGet(type);
    if (info == nullptr || type > RS_UI_EDIT)
        return RS_ERR_NO_CLASS; // media and Flash items are not made from records
    if (info->GetRecordSize(record, available) == 0)
        return RS_ERR_CONVERT;
    const uint8_t* data = static_cast<const uint8_t*>(record) + RS_UI_ITEM_HEADER;
    const bool flagged = (RsReadU32(data) & RS_UI_HAS_TEXT) != 0;
    const void* text = info->GetText(record);
    if (type != RS_UI_ITEM && flagged && text == nullptr)
        return RS_ERR_CONVERT;
    UiItem* item = nullptr;
    switch (type) {
    case RS_UI_ITEM:
        item = new (std::nothrow) UiItem(data);
        break;
    case RS_UI_TEXT:
        item = new (std::nothrow) UiText(data, text);
        break;
    default:
        item = new (std::nothrow) UiEditControl(data, text);
        break;
    }
    if (item == nullptr)
        return RS_ERR_NO_MEMORY;
    *out = item;
    return 0;
}

int32_t RsResourceManager::ProcessUiItemList(void* cursor, uint32_t count, UiInterface* ui,
                                             uint32_t available) {
    if (ui == nullptr)
        return RS_ERR_NULL;
    uint8_t* at = static_cast<uint8_t*>(cursor);
    for (uint32_t i = 0; i < count; ++i) {
        if (available < RS_UI_ITEM_HEADER)
            return RS_ERR_CONVERT;
        const RsUiItemInt* info = RsUiItemIntGet(RsReadU16(at));
        if (info == nullptr)
            return RS_ERR_NO_CLASS;
        const uint32_t size = info->GetRecordSize(at, available);
        if (size == 0)
            return RS_ERR_CONVERT;
        uint8_t* member = nullptr;
        uint32_t memberSize = 0;
        if (RsReadU16(at) == RS_UI_ITEM) {
            memberSize = RsMemberRecordSize(at + size, available - size);
            if (memberSize == 0)
                return RS_ERR_CONVERT;
            member = at + size;
        }
        UiItem* item = nullptr;
        const int32_t result = CreateUiItem(at, size, &item);
        if (result < 0)
            return result;
        if (member != nullptr)
            item->SetObject(CreateMemberObject(member, memberSize, item));
        if (!ui->Add(item)) {
            DeleteItem(item);
            return RS_ERR_FULL;
        }
        at += size + memberSize;
        available -= size + memberSize;
    }
    return 0;
}

int32_t RsResourceManager::CreateUiInterface(uint32_t interfaceId, uint32_t extraItems,
                                             UiInterface** out) {
    *out = nullptr;
    RsResourceRequest request{RsFourCC("IfFm"), interfaceId, nullptr, 0};
    int32_t result = LockResource(&request, nullptr);
    if (result < 0)
        return result;
    uint8_t* element = static_cast<uint8_t*>(request.data);
    const uint32_t size = request.size;
    const uint32_t count = size >= INTERFACE_ITEMS_AT ? RsReadU32(element) : 0;
    UiInterface* ui = nullptr;
    if (size < INTERFACE_ITEMS_AT || count > (size - INTERFACE_ITEMS_AT) / SMALLEST_ITEM ||
        extraItems > uint32_t(INT32_MAX) - count) {
        result = RS_ERR_CONVERT;
    } else {
        const int32_t capacity = int32_t(count + extraItems);
        ui = new (std::nothrow) UiInterface(element + INTERFACE_HEADER_AT, capacity);
        if (ui == nullptr || ui->Capacity() != capacity)
            result = RS_ERR_NO_MEMORY;
        else
            result = ProcessUiItemList(element + INTERFACE_ITEMS_AT, count, ui,
                                       size - INTERFACE_ITEMS_AT);
    }
    if (result < 0 && ui != nullptr) {
        DiscardInterface(ui);
        ui = nullptr;
    }
    UnlockResource(&request);
    *out = ui;
    return result < 0 ? result : 0;
}

UiInterface* RsResourceManager::CreateUiInterface(uint32_t interfaceId, uint32_t extraItems) {
    UiInterface* ui = nullptr;
    CreateUiInterface(interfaceId, extraItems, &ui);
    return ui;
}
