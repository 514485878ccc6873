// The headless system object: answers from the adapter model and creates
// devices after checking what they are asked for.
#include "engine/host/host_render_device_fake.h"
#include "engine/host/host_render_local.h"

#include <algorithm>

using namespace host_render;

namespace {

// Answers questions about adapters from the configured model in State() and creates devices once a
// request passes the model's checks. Most queries find the adapter, then its device type, then
// look for the formats in that type's lists. The system object holds no data of its own, so each
// call sees the model as it is at that moment. Bad arguments give HOST_ERR_INVALIDCALL with an
// error text, while a well-formed question about something the model lacks gives
// HOST_ERR_NOTAVAILABLE. Creating a device also fills in the caller's parameters and adds the
// request to State().creations.
const HostRenderAdapterModel* Adapter(uint32_t adapter) {
    const auto& adapters = State().adapters;
    return adapter < adapters.size() ? &adapters[adapter] : nullptr;
}

// Accepts a null adapter so that the result of Adapter can be passed straight in. The pointer
// returned points into the model itself and is not a copy.
const HostRenderDeviceTypeModel* DeviceType(const HostRenderAdapterModel* a, uint32_t type) {
    if (a == nullptr)
        return nullptr;
    if (type == HOST_DEVTYPE_HAL)
        return &a->hal;
    if (type == HOST_DEVTYPE_REF)
        return &a->ref;
    return nullptr;
}

bool Has(const HostVector<uint32_t>& list, uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Finds an available device type of an adapter for a call; the result is
// HOST_OK, HOST_ERR_INVALIDCALL (no such adapter or type) or
// HOST_ERR_NOTAVAILABLE.
HostResult Find(uint32_t adapter, uint32_t deviceType, const HostRenderAdapterModel*& a,
                const HostRenderDeviceTypeModel*& t, HostString& error) {
    // Both outputs are set on every path. After HOST_ERR_INVALIDCALL t is null, so callers must
    // return on failure before they touch it.
    a = Adapter(adapter);
    t = DeviceType(a, deviceType);
    if (t == nullptr) {
        error = "no such adapter or device type";
        return HOST_ERR_INVALIDCALL;
    }
    // An unavailable type leaves the error text alone: it is an ordinary answer, not a wrong call.
    return t->available ? HOST_OK : HOST_ERR_NOTAVAILABLE;
}

// Keeps the adapter's order. If its modes have formats X, Y, X, asking for X gives two modes, and
// index 1 is the adapter's third.
HostVector<HostDisplayMode> ModesOf(const HostRenderAdapterModel& a, uint32_t format) {
    HostVector<HostDisplayMode> modes;
    for (const HostDisplayMode& mode : a.modes)
        if (mode.format == format)
            modes.push_back(mode);
    return modes;
}

class System final : public Counted<HostRenderSystem> {
  public:
    uint32_t GetAdapterCount() override {
        uint32_t count = static_cast<uint32_t>(State().adapters.size());
        // The count is worked out beforehand and returned from the local variable, so the caller
        // gets it whatever Call returns.
        Call("GetAdapterCount", {}, [&](HostString&) { return count; });
        return count;
    }

    HostResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                    HostAdapterIdentifier* identifier) override {
        return Call("GetAdapterIdentifier", {adapter, flags}, [&](HostString& error) {
            const HostRenderAdapterModel* a = Adapter(adapter);
            if (a == nullptr || identifier == nullptr) {
                error = "no such adapter or no output";
                return HOST_ERR_INVALIDCALL;
            }
            *identifier = a->identifier;
            return HOST_OK;
        });
    }

    // An unknown adapter or a format without modes gives 0 and no error, so a loop over the modes
    // simply does not run. The count comes from the same ModesOf filter that EnumAdapterModes
    // indexes.
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override {
        const HostRenderAdapterModel* a = Adapter(adapter);
        uint32_t count = a != nullptr ? static_cast<uint32_t>(ModesOf(*a, format).size()) : 0;
        Call("GetAdapterModeCount", {adapter, format}, [&](HostString&) { return count; });
        return count;
    }

    HostResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index,
                                HostDisplayMode* mode) override {
        return Call("EnumAdapterModes", {adapter, format, index}, [&](HostString& error) {
            const HostRenderAdapterModel* a = Adapter(adapter);
            if (a == nullptr || mode == nullptr) {
                error = "no such adapter or no output";
                return HOST_ERR_INVALIDCALL;
            }
            // The filtered list is rebuilt on each call, so index counts modes of this format and
            // not positions in the adapter's full list. Valid values run from 0 to
            // GetAdapterModeCount - 1 for the same format.
            HostVector<HostDisplayMode> modes = ModesOf(*a, format);
            if (index >= modes.size()) {
                error = "mode index past the list";
                return HOST_ERR_INVALIDCALL;
            }
            *mode = modes[index];
            return HOST_OK;
        });
    }

    HostResult GetAdapterDisplayMode(uint32_t adapter, HostDisplayMode* mode) override {
        return Call("GetAdapterDisplayMode", {adapter}, [&](HostString& error) {
            const HostRenderAdapterModel* a = Adapter(adapter);
            if (a == nullptr || mode == nullptr) {
                error = "no such adapter or no output";
                return HOST_ERR_INVALIDCALL;
            }
            *mode = a->desktop;
            return HOST_OK;
        });
    }

    // Display and back-buffer formats are looked up separately in one list, so two different
    // listed formats are accepted together. The windowed argument is handed to Call but does not
    // affect the answer.
    HostResult CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                               uint32_t backBufferFormat, int32_t windowed) override {
        return Call("CheckDeviceType",
                    {adapter, deviceType, displayFormat, backBufferFormat, uint32_t(windowed)},
                    [&](HostString& error) {
                        const HostRenderAdapterModel* a;
                        const HostRenderDeviceTypeModel* t;
                        if (HostResult found = Find(adapter, deviceType, a, t, error);
                            found != HOST_OK)
                            return found;
                        if (!Has(t->displayFormats, displayFormat) ||
                            !Has(t->displayFormats, backBufferFormat))
                            return HOST_ERR_NOTAVAILABLE;
                        return HOST_OK;
                    });
    }

    // The usage bits choose which list the format must be in; resourceType plays no part in the
    // choice. The adapter format has to be a display format whatever the usage.
    HostResult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                 uint32_t usage, uint32_t resourceType, uint32_t format) override {
        return Call(
            "CheckDeviceFormat", {adapter, deviceType, adapterFormat, usage, resourceType, format},
            [&](HostString& error) {
                const HostRenderAdapterModel* a;
                const HostRenderDeviceTypeModel* t;
                if (HostResult found = Find(adapter, deviceType, a, t, error); found != HOST_OK)
                    return found;
                if (!Has(t->displayFormats, adapterFormat))
                    return HOST_ERR_NOTAVAILABLE;
                // Depth-stencil is tested before render target, so a request with both bits set is
                // answered from the depth list alone.
                if (usage & HOST_USAGE_DEPTHSTENCIL)
                    return Has(t->depthFormats, format) ? HOST_OK : HOST_ERR_NOTAVAILABLE;
                if (usage & HOST_USAGE_RENDERTARGET)
                    return Has(t->displayFormats, format) ? HOST_OK : HOST_ERR_NOTAVAILABLE;
                return Has(t->textureFormats, format) ? HOST_OK : HOST_ERR_NOTAVAILABLE;
            });
    }

    // The three formats are checked one by one against their lists. The model has no table of
    // pairs, so every listed depth format matches every listed target format.
    HostResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t targetFormat, uint32_t depthFormat) override {
        return Call(
            "CheckDepthStencilMatch",
            {adapter, deviceType, adapterFormat, targetFormat, depthFormat},
            [&](HostString& error) {
                const HostRenderAdapterModel* a;
                const HostRenderDeviceTypeModel* t;
                if (HostResult found = Find(adapter, deviceType, a, t, error); found != HOST_OK)
                    return found;
                if (!Has(t->displayFormats, adapterFormat) ||
                    !Has(t->displayFormats, targetFormat) || !Has(t->depthFormats, depthFormat))
                    return HOST_ERR_NOTAVAILABLE;
                return HOST_OK;
            });
    }

    HostResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, HostCaps* caps) override {
        return Call("GetDeviceCaps", {adapter, deviceType}, [&](HostString& error) {
            const HostRenderAdapterModel* a;
            const HostRenderDeviceTypeModel* t;
            if (caps == nullptr) {
                error = "no output";
                return HOST_ERR_INVALIDCALL;
            }
            if (HostResult found = Find(adapter, deviceType, a, t, error); found != HOST_OK)
                return found;
            *caps = t->caps;
            // The caps come from the device type's model, so the ordinal is overwritten with the
            // adapter that was asked about.
            caps->adapterOrdinal = adapter;
            return HOST_OK;
        });
    }

    // Checks the request in steps, completes a copy of the parameters, and then records and builds
    // the device from that copy. On failure the caller's parameters stay unchanged, and the device
    // pointer is null if the two pointer arguments were valid.
    HostResult CreateDevice(uint32_t adapter, uint32_t deviceType, uint64_t focusWindow,
                            uint32_t behaviorFlags, HostPresentParameters* params,
                            HostRenderDevice** device) override {
        // Call is given the window as 32 bits, so 0x100000010 appears there as 0x10. The creation
        // record keeps the full 64-bit value.
        uint32_t window = static_cast<uint32_t>(focusWindow);
        return Call(
            "CreateDevice", {adapter, deviceType, window, behaviorFlags},
            [&](HostString& error) -> HostResult {
                if (device == nullptr || params == nullptr) {
                    error = "no parameters or no output";
                    return HOST_ERR_INVALIDCALL;
                }
                *device = nullptr;
                const HostRenderAdapterModel* a;
                const HostRenderDeviceTypeModel* t;
                if (HostResult found = Find(adapter, deviceType, a, t, error); found != HOST_OK)
                    return found;
                // Masks out the other behaviour flags, then compares with each single flag. No
                // flag leaves 0 and two flags leave a combined value; neither equals a single one,
                // so both are refused.
                uint32_t processing = behaviorFlags & (HOST_CREATE_SOFTWARE_VERTEXPROCESSING |
                                                       HOST_CREATE_HARDWARE_VERTEXPROCESSING |
                                                       HOST_CREATE_MIXED_VERTEXPROCESSING);
                if (processing != HOST_CREATE_SOFTWARE_VERTEXPROCESSING &&
                    processing != HOST_CREATE_HARDWARE_VERTEXPROCESSING &&
                    processing != HOST_CREATE_MIXED_VERTEXPROCESSING) {
                    error = "exactly one vertex-processing flag is needed";
                    return HOST_ERR_INVALIDCALL;
                }
                // Mixed processing needs the hardware capability as well; software processing is
                // the one choice that works without it.
                if (processing != HOST_CREATE_SOFTWARE_VERTEXPROCESSING &&
                    !(t->caps.devCaps & HOST_DEVCAPS_HWTRANSFORMANDLIGHT)) {
                    error = "hardware vertex processing without hardware transform and lighting";
                    return HOST_ERR_INVALIDCALL;
                }
                HostPresentParameters pp = *params;
                if (pp.windowed) {
                    // Windowed requests may leave fields open, and each is filled on its own. With
                    // an 800x600 client area, a request for 0x480 becomes 800x480.
                    if (pp.backBufferFormat == HOST_FMT_UNKNOWN)
                        pp.backBufferFormat = a->desktop.format;
                    if (pp.backBufferWidth == 0)
                        pp.backBufferWidth = State().clientWidth;
                    if (pp.backBufferHeight == 0)
                        pp.backBufferHeight = State().clientHeight;
                    // Runs after the default is filled in, so an unknown format passes here and
                    // only an explicit format other than the desktop's is refused.
                    if (pp.backBufferFormat != a->desktop.format) {
                        error = "windowed back buffer not in the desktop format";
                        return HOST_ERR_INVALIDCALL;
                    }
                } else {
                    // Full screen gets no defaults: width, height and format must all equal those
                    // of one listed mode. Other fields of the mode, if set, are not compared.
                    bool listed = false;
                    for (const HostDisplayMode& mode : a->modes)
                        listed = listed || (mode.width == pp.backBufferWidth &&
                                            mode.height == pp.backBufferHeight &&
                                            mode.format == pp.backBufferFormat);
                    if (!listed) {
                        error = "full-screen mode not listed by the adapter";
                        return HOST_ERR_INVALIDCALL;
                    }
                }
                // Applies to windowed and full-screen requests alike. A desktop or listed mode can
                // have a format that this device type does not accept, so passing the checks above
                // is not enough.
                if (!Has(t->displayFormats, pp.backBufferFormat)) {
                    error = "back-buffer format not accepted";
                    return HOST_ERR_INVALIDCALL;
                }
                // The depth format is looked at only when the automatic depth surface is asked
                // for; otherwise it may hold any value.
                if (pp.enableAutoDepthStencil && !Has(t->depthFormats, pp.autoDepthStencilFormat)) {
                    error = "depth format not accepted";
                    return HOST_ERR_INVALIDCALL;
                }
                // A count of 0 means one back buffer. It is settled before the copy is written
                // back, so the caller, the creation record and the device all get the same number.
                if (pp.backBufferCount == 0)
                    pp.backBufferCount = 1;
                *params = pp;
                // Reached after the last check, so refused requests leave no entry in the list.
                State().creations.push_back({adapter, deviceType, focusWindow, behaviorFlags, pp});
                *device = new Device(adapter, deviceType, behaviorFlags, t->caps, pp);
                return HOST_OK;
            });
    }
};

} // namespace

// Makes a separate object on each call, though all of them answer from the same State().
// HostRenderModuleCreateSystem passes this object on to its caller.
HostRenderSystem* HostRenderCreateSystem() {
    return new System();
}
