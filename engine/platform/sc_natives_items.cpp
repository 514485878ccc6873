// Natives of interface items and screens, and the text-transparency
// constants.
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_font.h"
#include "engine/graphics/ui_edit_control.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_natives_local.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_ref.h"

namespace {

// Script calls on screens and their items arrive here as argument cells. Apart from the three
// constants and the creation of a screen, a body resolves the handle in cell 1, reads or changes
// the engine object behind it and answers an int32_t. Text operations pass through ForTextItem,
// which chooses between UiText and UiEditControl, while pairs and rectangles go back to the script
// through PutPair and PutRect. ROWS ties the script names to the bodies, with the argument count
// and handle class that ScNativeEntry checks first, so the bodies index their cells without a
// count check of their own.
constexpr uint16_t ITEM = R0_HANDLE_CLASS_UI_ITEM;
constexpr uint16_t UI = R0_HANDLE_CLASS_UI_INTERFACE;
// Lets a handle of either class through, for the two rows that share NatUiItemGetPriority. With
// ITEM instead, the entry check would refuse an interface handle before the body could try it.
constexpr uint16_t ITEM_OR_UI = SC_HANDLE_CLASS_ITEM_OR_INTERFACE;
constexpr int32_t MISSING = SC_NATIVE_MISSING;

// Cell 0 holds the byte size of the arguments, so the script's first argument is cell 1. Callers
// must expect null: NatUiItemGetPriority depends on it to go on to Interface.
UiItem* Item(const ScArgs& a) {
    return R0HandleResolveUiItem(a.U32(1));
}
UiInterface* Interface(const ScArgs& a) {
    return R0HandleResolveUiInterface(a.U32(1));
}

// Runs the operation of the item's text class: onText for a text item,
// onEdit for an edit control; -3 for an item of neither class.
template <class OnText, class OnEdit>
int32_t ForTextItem(UiItem* item, OnText onText, OnEdit onEdit) {
    // dynamic_cast of a null pointer gives null, so a handle that did not resolve falls through
    // both tests to MISSING. That is why callers may pass Item(a) without testing it.
    if (UiText* text = dynamic_cast<UiText*>(item))
        return onText(text);
    if (UiEditControl* edit = dynamic_cast<UiEditControl*>(item))
        return onEdit(edit);
    return MISSING;
}

// The row in ROWS carries the same number as its error result, so the script gets 1 even when the
// entry check fails. The same holds for the 0 and the 2 below; change body and row together.
int32_t NatR0_CAMERA_TEXT_TRANS_FG(const ScArgs&) {
    return 1;
}
int32_t NatR0_CAMERA_TEXT_TRANS_BG(const ScArgs&) {
    return 0;
}
int32_t NatR0_CAMERA_TEXT_TRANS_NONE(const ScArgs&) {
    return 2;
}

// Any item.

int32_t NatUiItemGetType(const ScArgs& a) {
    UiItem* item = Item(a);
    return item != nullptr ? item->GetType() : MISSING;
}

int32_t NatUiItemGetInterface(const ScArgs& a) {
    UiItem* item = Item(a);
    // Handles never have bit 31 set, so a handle result is never negative and cannot be mistaken
    // for MISSING, which is -3.
    return item != nullptr ? ScHandleResult(R0HandleCreateUiInterface(item->GetInterface()))
                           : MISSING;
}

// Shared by UiItemGetPriority and UiInterfaceGetChannelID: an item's
// priority, an interface's channel.
int32_t NatUiItemGetPriority(const ScArgs& a) {
    // The row lets both classes in, so the body finds out which one it has by trying the item
    // resolver first and the interface resolver second.
    if (UiItem* item = Item(a))
        return item->GetPriority();
    if (UiInterface* ui = Interface(a))
        return ui->GetChannelID();
    return MISSING;
}

int32_t NatUiItemSetPriority(const ScArgs& a) {
    UiItem* item = Item(a);
    if (item == nullptr)
        return MISSING;
    // The signed cell is passed on without clamping, negative values included.
    item->SetPriority(a.Int(2));
    return 0;
}

int32_t NatUiItemGetObject(const ScArgs& a) {
    UiItem* item = Item(a);
    return item != nullptr ? ScHandleResult(ObHandleOf(item->GetObject())) : MISSING;
}

int32_t NatUiItemSetObject(const ScArgs& a) {
    UiItem* item = Item(a);
    // The entry check looks only at argument 1, so this second handle has to be tested here. A
    // killed object or one that is not an ObPosition gives null and MISSING, so SetObject is never
    // given null and this native cannot clear the link.
    ObPosition* object = ScResolveObjectAs<ObPosition>(a.U32(2));
    if (item == nullptr || object == nullptr)
        return MISSING;
    item->SetObject(object);
    return 0;
}

// The getter is a template argument, so each flag gets its own function with the plain signature a
// row needs. The uint8_t widens to 0 to 255 and stays apart from the negative MISSING.
template <uint8_t (UiItem::*Get)() const> int32_t ItemFlag(const ScArgs& a) {
    UiItem* item = Item(a);
    return item != nullptr ? (item->*Get)() : MISSING;
}

// The counterpart of ItemFlag for setters. Bool takes the whole cell, so any nonzero value
// switches the flag on: 256 counts as true here, unlike in NatUiItemSetMark.
template <void (UiItem::*Set)(bool)> int32_t SetItemFlag(const ScArgs& a) {
    UiItem* item = Item(a);
    if (item == nullptr)
        return MISSING;
    (item->*Set)(a.Bool(2));
    return 0;
}

// SC_NATIVE finds a body by pasting Nat in front of the row's name, so each flag needs a function
// of exactly that name around the template.
int32_t NatUiItemGetVisibility(const ScArgs& a) {
    return ItemFlag<&UiItem::GetVisibility>(a);
}
int32_t NatUiItemSetVisibility(const ScArgs& a) {
    return SetItemFlag<&UiItem::SetVisibility>(a);
}
int32_t NatUiItemGetCursorInteractive(const ScArgs& a) {
    return ItemFlag<&UiItem::GetCursorInteractive>(a);
}
int32_t NatUiItemSetCursorInteractive(const ScArgs& a) {
    return SetItemFlag<&UiItem::SetCursorInteractive>(a);
}
int32_t NatUiItemGetPixelAlphaCheck(const ScArgs& a) {
    return ItemFlag<&UiItem::GetPixelAlphaCheck>(a);
}
int32_t NatUiItemSetPixelAlphaCheck(const ScArgs& a) {
    return SetItemFlag<&UiItem::SetPixelAlphaCheck>(a);
}

// Writes two integers into the cells of arguments i and i + 1.
bool PutPair(const ScArgs& a, uint32_t i, int32_t first, int32_t second) {
    // Both addresses are resolved before either cell is written, so a bad second reference leaves
    // the first cell unchanged. When both arguments name the same cell, the second value remains.
    int32_t* x = a.Ref(i);
    int32_t* y = a.Ref(i + 1);
    if (x == nullptr || y == nullptr)
        return false;
    *x = first;
    *y = second;
    return true;
}

int32_t NatUiItemGetPosition(const ScArgs& a) {
    UiItem* item = Item(a);
    // Testing both cells up front means a failed call never asks the item, and the result of
    // PutPair below needs no test.
    if (item == nullptr || a.Ref(2) == nullptr || a.Ref(3) == nullptr)
        return MISSING;
    int32_t x = 0, y = 0;
    item->GetPosition(&x, &y);
    PutPair(a, 2, x, y);
    return 0;
}

int32_t NatUiItemSetPosition(const ScArgs& a) {
    UiItem* item = Item(a);
    if (item == nullptr)
        return MISSING;
    item->SetPosition(a.Int(2), a.Int(3));
    return 0;
}

int32_t NatUiItemGetMark(const ScArgs& a) {
    // A handle that does not resolve and an item that is not a UiControl both end as null here, so
    // one test covers the two cases.
    UiControl* control = dynamic_cast<UiControl*>(Item(a));
    // The mask result is the bit's own value, so it is turned into a plain 1 or 0 for the script.
    return control != nullptr ? ((control->flags & UI_CONTROL_MARK) != 0 ? 1 : 0) : MISSING;
}

int32_t NatUiItemSetMark(const ScArgs& a) {
    UiControl* control = dynamic_cast<UiControl*>(Item(a));
    if (control == nullptr)
        return MISSING;
    // Only the low byte of the cell decides: 256 (0x100) clears the mark, 257 (0x101) sets it.
    control->SetFlag(UI_CONTROL_MARK, (a.U32(2) & 0xFF) != 0);
    return 0;
}

// The state natives' classes.
UiItem* StateItem(const ScArgs& a) {
    // The casts only test the class; the pointer returned is still the UiItem, because the state
    // methods are called through the base class. An item that is neither a control nor an edit
    // control ends as MISSING in both state natives.
    UiItem* item = Item(a);
    if (dynamic_cast<UiControl*>(item) != nullptr || dynamic_cast<UiEditControl*>(item) != nullptr)
        return item;
    return nullptr;
}

int32_t NatUiItemGetState(const ScArgs& a) {
    UiItem* item = StateItem(a);
    return item != nullptr ? item->GetState() : MISSING;
}

int32_t NatUiItemSetState(const ScArgs& a) {
    UiItem* item = StateItem(a);
    if (item == nullptr)
        return MISSING;
    // Any nonzero cell becomes 1, so a script that passes 5 sets state 1. NatUiItemGetState hands
    // back whatever number the item reports.
    item->SetState(a.Bool(2) ? 1 : 0);
    return 0;
}

// Text items.

int32_t NatUiItemGetText(const ScArgs& a) {
    // The native has no size argument: the item's text is read, and nothing
    // is written into the script's string.
    UtString text;
    // The result only tells a text item or edit control (0) from anything else (-3). The row still
    // asks for two arguments, although the second cell is not used.
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            t->GetText(&text);
            return 0;
        },
        [&](UiEditControl* e) {
            e->GetText(&text);
            return 0;
        });
}

int32_t NatUiItemSetText(const ScArgs& a) {
    // The string is fetched inside the lambdas, so argument 2 is read only once the item has
    // turned out to be one of the two text classes.
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            t->SetText(a.Text(2));
            return 0;
        },
        [&](UiEditControl* e) {
            e->SetText(a.Text(2));
            return 0;
        });
}

int32_t NatUiItemGetTransparency(const ScArgs& a) {
    // The mask keeps the result within 0 to 65535, so a transparency can never look like MISSING.
    return ForTextItem(
        Item(a), [](UiText* t) { return static_cast<int32_t>(t->GetTransparency() & 0xFFFF); },
        [](UiEditControl* e) { return static_cast<int32_t>(e->GetTransparency() & 0xFFFF); });
}

int32_t NatUiItemSetTransparency(const ScArgs& a) {
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            // The cast keeps the low 16 bits: 65536 arrives as 0 and -1 as 65535.
            t->SetTransparency(uint16_t(a.U32(2)));
            return 0;
        },
        [&](UiEditControl* e) {
            e->SetTransparency(uint16_t(a.U32(2)));
            return 0;
        });
}

int32_t NatUiItemGetFontStyle(const ScArgs& a) {
    return ForTextItem(
        Item(a), [](UiText* t) { return ScHandleResult(R0HandleCreateFont(t->GetFontStyle())); },
        [](UiEditControl* e) { return ScHandleResult(R0HandleCreateFont(e->GetFontStyle())); });
}

int32_t NatUiItemSetFontStyle(const ScArgs& a) {
    R0Font* font = R0HandleResolveFont(a.U32(2));
    // Handle 0 is allowed to carry a null font on to SetFontStyle, while a nonzero handle that
    // resolves to nothing is an error. Without the second half of the test the two cases would
    // look the same. The check comes first, so a bad font handle leaves the item untouched.
    if (font == nullptr && a.U32(2) != 0)
        return MISSING;
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            t->SetFontStyle(font);
            return 0;
        },
        [&](UiEditControl* e) {
            e->SetFontStyle(font);
            return 0;
        });
}

int32_t NatUiItemGetAlignmentFlags(const ScArgs& a) {
    return ForTextItem(
        Item(a), [](UiText* t) { return static_cast<int32_t>(t->GetAlignmentFlags()); },
        [](UiEditControl* e) { return static_cast<int32_t>(e->GetAlignmentFlags()); });
}

int32_t NatUiItemSetAlignmentFlags(const ScArgs& a) {
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            t->SetAlignmentFlags(a.U32(2));
            return 0;
        },
        [&](UiEditControl* e) {
            e->SetAlignmentFlags(a.U32(2));
            return 0;
        });
}

// A rectangle as the scripts see it.
struct UiRect {
    // Scripts give a rectangle by corner and size, whereas the text classes take inclusive edges.
    // ScriptRect converts from edges to this form and NatUiItemSetRect converts back.
    int32_t x, y, width, height;
};

// Writes a rectangle (x, y, width, height) into the cells of arguments 2
// to 5.
int32_t PutRect(const ScArgs& a, const UiRect& r) {
    // All four cells are tested before the first write, since PutPair checks only its own two.
    // Otherwise a bad height reference would be noticed after x and y had been stored.
    for (uint32_t i = 2; i <= 5; ++i)
        if (a.Ref(i) == nullptr)
            return MISSING;
    // This call fills cells 2 and 3, the next one cells 4 and 5.
    PutPair(a, 2, r.x, r.y);
    PutPair(a, 4, r.width, r.height);
    return 0;
}

// A text item's inclusive rectangle as the scripts' x, y, width, height.
UiRect ScriptRect(int32_t top, int32_t bottom, int32_t left, int32_t right) {
    // The edges are inclusive, hence the + 1: left 10 and right 19 give width 10, and top 5 with
    // bottom 5 gives height 1. The parameters start with the vertical edges but the result starts
    // with x; all are int32_t, so a swapped pair would compile unnoticed.
    return {left, top, right - left + 1, bottom - top + 1};
}

int32_t NatUiItemGetRect(const ScArgs& a) {
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            int32_t top = 0, bottom = 0, left = 0, right = 0;
            t->GetRect(&top, &bottom, &left, &right);
            // A MISSING from PutRect for a bad cell travels out through ForTextItem as the
            // native's own result.
            return PutRect(a, ScriptRect(top, bottom, left, right));
        },
        [&](UiEditControl* e) {
            int32_t top = 0, bottom = 0, left = 0, right = 0;
            e->GetRect(&top, &bottom, &left, &right);
            return PutRect(a, ScriptRect(top, bottom, left, right));
        });
}

int32_t NatUiItemGetRenderRect(const ScArgs& a) {
    // Only UiText is accepted here. An edit control answers MISSING, although the other rectangle
    // natives serve it.
    UiText* t = dynamic_cast<UiText*>(Item(a));
    if (t == nullptr)
        return MISSING;
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    t->GetRenderRect(&top, &bottom, &left, &right);
    return PutRect(a, ScriptRect(top, bottom, left, right));
}

int32_t NatUiItemSetRect(const ScArgs& a) {
    UiRect r = {a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            // The reverse of ScriptRect: x 10 and width 10 give right 19. A width of 0 gives right
            // 9, one less than left, which ScriptRect would turn back into 0. The order is top,
            // bottom, left, right, so y and height come first.
            t->SetRect(r.y, r.y + r.height - 1, r.x, r.x + r.width - 1);
            return 0;
        },
        [&](UiEditControl* e) {
            e->SetRect(r.y, r.y + r.height - 1, r.x, r.x + r.width - 1);
            return 0;
        });
}

int32_t NatUiItemFitRect(const ScArgs& a) {
    return ForTextItem(
        Item(a),
        [](UiText* t) {
            t->FitRect();
            return 0;
        },
        [](UiEditControl* e) {
            e->FitRect();
            return 0;
        });
}

int32_t NatUiItemGetClipping(const ScArgs& a) {
    return ForTextItem(
        Item(a), [](UiText* t) { return static_cast<int32_t>(t->GetClipping()); },
        [](UiEditControl* e) { return static_cast<int32_t>(e->GetClipping()); });
}

int32_t NatUiItemSetClipping(const ScArgs& a) {
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            t->SetClipping(a.Bool(2));
            return 0;
        },
        [&](UiEditControl* e) {
            e->SetClipping(a.Bool(2));
            return 0;
        });
}

// Colours: four floats in the cells at argument 2.
int32_t GetColor(const ScArgs& a, bool background) {
    // The item writes straight into script memory, so the whole run of four cells must be valid
    // before it is asked. An item of the wrong class leaves the cells as they were.
    float* cells = a.FloatRef(2, 4);
    if (cells == nullptr)
        return MISSING;
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            // The flag is the only difference between the two colour getters, which lets them
            // share the cell check and the class choice.
            if (background)
                t->GetBackgroundColor(cells);
            else
                t->GetTextColor(cells);
            return 0;
        },
        [&](UiEditControl* e) {
            if (background)
                e->GetBackgroundColor(cells);
            else
                e->GetTextColor(cells);
            return 0;
        });
}

int32_t NatUiItemGetTextColor(const ScArgs& a) {
    return GetColor(a, false);
}

int32_t NatUiItemGetBackgroundColor(const ScArgs& a) {
    return GetColor(a, true);
}

// A colour argument copied in; false when the reference is missing.
bool GetColorArg(const ScArgs& a, float color[4]) {
    const float* cells = a.FloatRef(2, 4);
    if (cells == nullptr)
        return false;
    // The setters work on this local copy and not on a pointer into script memory. When the
    // function returns false the array is still uninitialised, so a caller must leave before using
    // it.
    std::memcpy(color, cells, 4 * sizeof(float));
    return true;
}

int32_t NatUiItemSetTextColor(const ScArgs& a) {
    float color[4];
    if (!GetColorArg(a, color))
        return MISSING;
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            t->SetTextColor(color);
            return 0;
        },
        [&](UiEditControl* e) {
            e->SetTextColor(color);
            return 0;
        });
}

int32_t NatUiItemSetBackgroundColor(const ScArgs& a) {
    float color[4];
    if (!GetColorArg(a, color))
        return MISSING;
    return ForTextItem(
        Item(a),
        [&](UiText* t) {
            t->SetBackgroundColor(color);
            return 0;
        },
        [&](UiEditControl* e) {
            e->SetBackgroundColor(color);
            return 0;
        });
}

// Interfaces.

// The screen with all its items and no room for more. The channel argument
// is part of the calling form only: scripts put a screen into a channel with
// GrGraphicsManagerAddIntr.
int32_t NatUiInterfaceCreate(const ScArgs& a) {
    UiInterface* ui = RsResourceManager::CreateUiInterface(a.U32(1), 0);
    const int32_t handle = ScHandleResult(R0HandleCreateUiInterface(ui));
    // Once a handle exists the screen stays alive for the script; without one it is deleted here,
    // and deleting null does nothing. The 0 returned then is also the row's error result, so a
    // script has one failure value to test.
    if (handle == 0)
        delete ui; // no handle to reach it by
    return handle;
}

int32_t NatUiInterfaceGetType(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    return ui != nullptr ? ui->GetType() : MISSING;
}

// The interface's pairs: resolution and offset.
template <void (UiInterface::*Get)(int32_t*, int32_t*) const>
int32_t GetInterfacePair(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    // As in NatUiItemGetPosition, the interface and both cells are tested before the getter runs,
    // so a failed call writes nothing.
    if (ui == nullptr || a.Ref(2) == nullptr || a.Ref(3) == nullptr)
        return MISSING;
    int32_t first = 0, second = 0;
    (ui->*Get)(&first, &second);
    PutPair(a, 2, first, second);
    return 0;
}

// Cells 2 and 3 hold the values themselves, where GetInterfacePair takes them as addresses. Rows
// for both need a count of three.
template <void (UiInterface::*Set)(int32_t, int32_t)> int32_t SetInterfacePair(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    if (ui == nullptr)
        return MISSING;
    (ui->*Set)(a.Int(2), a.Int(3));
    return 0;
}

int32_t NatUiInterfaceGetNativeResolution(const ScArgs& a) {
    return GetInterfacePair<&UiInterface::GetNativeResolution>(a);
}
int32_t NatUiInterfaceSetNativeResolution(const ScArgs& a) {
    return SetInterfacePair<&UiInterface::SetNativeResolution>(a);
}
int32_t NatUiInterfaceGetOffset(const ScArgs& a) {
    return GetInterfacePair<&UiInterface::GetOffset>(a);
}
int32_t NatUiInterfaceSetOffset(const ScArgs& a) {
    return SetInterfacePair<&UiInterface::SetOffset>(a);
}

int32_t NatUiInterfaceAdd(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    // The item is argument 2, so it cannot come from Item, which reads cell 1, and the entry check
    // has not looked at it.
    UiItem* item = R0HandleResolveUiItem(a.U32(2));
    if (ui == nullptr || item == nullptr)
        return MISSING;
    // There are three outcomes for the script: 1 when Add accepted the item, 0 when it returned
    // false, and -3 when a handle did not resolve.
    return ui->Add(item) ? 1 : 0;
}

int32_t NatUiInterfaceRemove(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    UiItem* item = R0HandleResolveUiItem(a.U32(2));
    if (ui == nullptr || item == nullptr)
        return MISSING;
    ui->Remove(item);
    // The 0 says that both handles resolved; it does not tell whether the item was in this
    // interface.
    return 0;
}

int32_t NatUiInterfaceRemoveAndDelete(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    if (ui == nullptr)
        return MISSING;
    ui->RemoveAndDelete();
    return 0;
}

int32_t NatUiInterfaceSizeOf(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    return ui != nullptr ? ui->SizeOf() : MISSING;
}

int32_t NatUiInterfaceGetItemAt(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    // The signed index goes to GetItemAt as it is, so which values are valid is decided by the
    // interface.
    return ui != nullptr ? ScHandleResult(R0HandleCreateUiItem(ui->GetItemAt(a.Int(2)))) : MISSING;
}

int32_t NatUiInterfaceGetItem(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    return ui != nullptr ? ScHandleResult(R0HandleCreateUiItem(ui->GetItem(a.Int(2)))) : MISSING;
}

int32_t NatUiInterfaceNext(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    // The result is again an interface handle, so a script can pass it back in and walk from one
    // screen to the next.
    return ui != nullptr ? ScHandleResult(R0HandleCreateUiInterface(ui->Next())) : MISSING;
}

int32_t NatUiInterfacePrevious(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    return ui != nullptr ? ScHandleResult(R0HandleCreateUiInterface(ui->Previous())) : MISSING;
}

// Shared by the four natives that change a screen's place. They take nothing but the handle, and 0
// means that it resolved, not that the order really changed.
template <void (UiInterface::*Move)()> int32_t MoveInterface(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    if (ui == nullptr)
        return MISSING;
    (ui->*Move)();
    return 0;
}

int32_t NatUiInterfaceSetFront(const ScArgs& a) {
    return MoveInterface<&UiInterface::SetFront>(a);
}
int32_t NatUiInterfaceSetBack(const ScArgs& a) {
    return MoveInterface<&UiInterface::SetBack>(a);
}
int32_t NatUiInterfaceForward(const ScArgs& a) {
    return MoveInterface<&UiInterface::Forward>(a);
}
int32_t NatUiInterfaceBackward(const ScArgs& a) {
    return MoveInterface<&UiInterface::Backward>(a);
}

int32_t NatUiInterfaceGetVisibility(const ScArgs& a) {
    // ItemFlag and SetItemFlag take member pointers of UiItem, so the flags of an interface need
    // bodies of their own.
    UiInterface* ui = Interface(a);
    return ui != nullptr ? ui->GetVisibility() : MISSING;
}

int32_t NatUiInterfaceSetVisibility(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    if (ui == nullptr)
        return MISSING;
    ui->SetVisibility(a.Bool(2));
    return 0;
}

int32_t NatUiInterfaceGetCursorInteractive(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    return ui != nullptr ? ui->GetCursorInteractive() : MISSING;
}

int32_t NatUiInterfaceSetCursorInteractive(const ScArgs& a) {
    UiInterface* ui = Interface(a);
    if (ui == nullptr)
        return MISSING;
    ui->SetCursorInteractive(a.Bool(2));
    return 0;
}

// Each row gives name, argument count, error result, handle position and handle class. The count
// must cover the highest cell its body reads: NatUiItemSetRect reads cells 2 to 5, so its row says
// 5, and a 4 would let it read past the arguments passed. UiInterfaceGetChannelID uses
// SC_NATIVE_AS because its body has another name.
const ScNativeRow ROWS[] = {
    SC_NATIVE(R0_CAMERA_TEXT_TRANS_FG, 0, 1, 0, 0),
    SC_NATIVE(R0_CAMERA_TEXT_TRANS_BG, 0, 0, 0, 0),
    SC_NATIVE(R0_CAMERA_TEXT_TRANS_NONE, 0, 2, 0, 0),
    SC_NATIVE(UiItemGetType, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetInterface, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetPriority, 1, MISSING, 1, ITEM_OR_UI),
    SC_NATIVE(UiItemSetPriority, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetObject, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetObject, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetVisibility, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetVisibility, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetCursorInteractive, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetCursorInteractive, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetPixelAlphaCheck, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetPixelAlphaCheck, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetPosition, 3, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetPosition, 3, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetMark, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetMark, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetState, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetState, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetText, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetText, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetTransparency, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetTransparency, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetFontStyle, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetFontStyle, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetAlignmentFlags, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetAlignmentFlags, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetRect, 5, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetRenderRect, 5, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetRect, 5, MISSING, 1, ITEM),
    SC_NATIVE(UiItemFitRect, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetClipping, 1, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetClipping, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetTextColor, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetTextColor, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemGetBackgroundColor, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiItemSetBackgroundColor, 2, MISSING, 1, ITEM),
    SC_NATIVE(UiInterfaceCreate, 2, 0, 0, 0),
    SC_NATIVE(UiInterfaceGetType, 1, MISSING, 1, UI),
    SC_NATIVE_AS("UiInterfaceGetChannelID", NatUiItemGetPriority, 1, MISSING, 1, ITEM_OR_UI),
    SC_NATIVE(UiInterfaceGetNativeResolution, 3, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceSetNativeResolution, 3, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceGetOffset, 3, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceSetOffset, 3, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceAdd, 2, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceRemove, 2, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceRemoveAndDelete, 1, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceSizeOf, 1, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceGetItemAt, 2, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceGetItem, 2, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceGetItem, 2, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceNext, 1, MISSING, 1, UI),
    SC_NATIVE(UiInterfacePrevious, 1, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceSetFront, 1, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceSetBack, 1, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceForward, 1, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceBackward, 1, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceGetVisibility, 1, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceSetVisibility, 2, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceGetCursorInteractive, 1, MISSING, 1, UI),
    SC_NATIVE(UiInterfaceSetCursorInteractive, 2, MISSING, 1, UI),
};

} // namespace

// The macro takes the row count from sizeof, so it has to be given the array itself and not a
// pointer. It stands outside the unnamed namespace because ScItemNatives is declared in the header
// and called from elsewhere.
SC_NATIVE_GROUP(ScItemNatives, ROWS)
