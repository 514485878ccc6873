// Natives of the graphics manager's render channels.
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_interface.h"
#include "engine/platform/sc_natives_local.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_ref.h"

namespace {

// Gives scripts access to the render channels: reading a channel's camera and adding, inserting or
// removing interfaces. Each native resolves its handles first and calls the graphics manager only
// when all of them are good; otherwise it answers SC_NATIVE_MISSING.
constexpr uint16_t UI = R0_HANDLE_CLASS_UI_INTERFACE;

UiInterface* Interface(const ScArgs& a, uint32_t i) {
    return R0HandleResolveUiInterface(a.U32(i));
}

int32_t NatGrGraphicsManagerGetActiveCamera(const ScArgs& a) {
    // The camera goes back to the script as a handle, never as a pointer.
    return ScHandleResult(ObHandleOf(GrGraphicsManagerGetChannelCamera(a.Int(1))));
}

int32_t NatGrGraphicsManagerAddIntr(const ScArgs& a) {
    UiInterface* ui = Interface(a, 2);
    return ui != nullptr ? GrGraphicsManagerAddInterface(a.Int(1), ui) : SC_NATIVE_MISSING;
}

int32_t NatGrGraphicsManagerAddIntrBefore(const ScArgs& a) {
    UiInterface* ui = Interface(a, 2);
    // The table row describes only the handle in argument 2, so this second one is checked in the
    // function itself.
    UiInterface* other = Interface(a, 3);
    if (ui == nullptr || other == nullptr)
        return SC_NATIVE_MISSING;
    // The other interface is the anchor the new one goes in front of.
    return GrGraphicsManagerInsertInterface(a.Int(1), other, ui);
}

int32_t NatGrGraphicsManagerRemoveIntr(const ScArgs& a) {
    // Removal takes the interface alone, as argument 1, with no channel number before it.
    UiInterface* ui = Interface(a, 1);
    return ui != nullptr ? GrGraphicsManagerRemoveInterface(ui) : SC_NATIVE_MISSING;
}

const ScNativeRow ROWS[] = {
    SC_NATIVE(GrGraphicsManagerGetActiveCamera, 1, 0, 0, 0),
    SC_NATIVE(GrGraphicsManagerAddIntr, 2, SC_NATIVE_MISSING, 2, UI),
    SC_NATIVE(GrGraphicsManagerAddIntrBefore, 3, SC_NATIVE_MISSING, 2, UI),
    SC_NATIVE_AS("GrGraphicsManagerAddIntrBehind", NatGrGraphicsManagerAddIntrBefore, 3,
                 SC_NATIVE_MISSING, 2, UI),
    SC_NATIVE(GrGraphicsManagerRemoveIntr, 1, SC_NATIVE_MISSING, 1, UI),
};

} // namespace

SC_NATIVE_GROUP(ScGraphicsNatives, ROWS)
