// Shader records: allocation, lookup by name, and building the device
// objects from assembly or compiled source.
#include "engine/render/pr_shader.h"

#include "engine/host/host_process.h"
#include "engine/render/pr_core.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Keeps vertex and pixel shader records in two linked lists in PR_State.shaders, finds them by
// name and turns their source into device objects. Initialising a shader releases its old objects,
// translates the source into a code buffer, creates the device objects from it and frees the
// buffer. The record's kind decides between assembling and compiling. Failures are shown in a
// message box and not returned, so a caller learns the outcome from the record's object pointers,
// which are null where creation failed.
constexpr uint32_t kBoxStyle = HOST_MB_SYSTEMMODAL | HOST_MB_SETFOREGROUND;

void Box(const char* text, const char* caption) {
    HostMessageBoxA(PR_State.window.window, text != nullptr ? text : "", caption, kBoxStyle);
}

// The compiler's or assembler's message, as text.
void ErrorBox(HostXBuffer* errors, const char* caption) {
    // A failure without a message still shows a box, with only the caption to identify it.
    if (errors == nullptr || errors->GetBufferSize() == 0) {
        Box(nullptr, caption);
        return;
    }
    // Built with the buffer's explicit size, so the message need not end in a zero.
    std::string text(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
    Box(text.c_str(), caption);
}

// Takes the pointer by reference and clears it, so releasing the same field twice does nothing the
// second time.
template <class T> void Release(T*& object) {
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

template <class T> T* Append(T*& head) {
    auto* record = static_cast<T*>(PR_MemAlloc(sizeof(T)));
    if (record == nullptr)
        return nullptr;
    // Clearing the record also makes its next link null, which is what ends the list walks here
    // and in Find.
    std::memset(record, 0, sizeof(T));
    // Walking the address of each link treats an empty list like any other: the new record is
    // stored in the head or in the last next. When allocation fails the list is unchanged.
    T** link = &head;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = record;
    return record;
}

bool SameName(const char* a, const char* b) {
    // Case is ignored and at most 31 characters count: "Water" matches "WATER", and names that
    // first differ at the 32nd character are equal. The cast to unsigned char is required because
    // toupper is undefined for negative values. Comparison ends at the first difference or shared
    // zero, so neither name is read past its end.
    for (int i = 0; i < 31; ++i) {
        int ca = std::toupper(static_cast<unsigned char>(a[i]));
        int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
    return true;
}

template <class T> T* Find(T* head, const char* name) {
    if (name == nullptr)
        return nullptr;
    // Records are appended at the tail, so among equal names the one allocated first is found.
    for (T* r = head; r != nullptr; r = r->next)
        if (SameName(r->name, name))
            return r;
    return nullptr;
}

// Bytes of assembly source: length - 1, up to a zero; 0 for no source.
uint32_t AssemblyLength(const char* source, uint32_t length) {
    if (source == nullptr || length == 0)
        return 0;
    // The last byte is taken to be the terminator: "nop" stored with length 4 gives 3. Length 1
    // searches no bytes and gives 0.
    const void* zero = std::memchr(source, 0, length - 1);
    return zero != nullptr ? uint32_t(static_cast<const char*>(zero) - source) : length - 1;
}

uint32_t TextLength(const char* source, uint32_t length) {
    if (source == nullptr || length == 0)
        return 0;
    // Here the full length counts, unlike AssemblyLength: four characters with no zero and length
    // 4 give 4, not 3.
    const void* zero = std::memchr(source, 0, length);
    return zero != nullptr ? uint32_t(static_cast<const char*>(zero) - source) : length;
}

// The device objects of a vertex shader from its tokens.
void CreateVertexObjects(PR_VertexShader* shader, HostXBuffer* code,
                         const HostVertexElement* elements) {
    HostRenderDevice* device = PR_State.current.device;
    // Without a device the source has still been translated, but the object pointers stay null.
    if (device == nullptr)
        return;
    PR_State.segments.currentFormat = 0; // the device's format is no longer known
    HostResult result = device->CreateVertexShader(
        static_cast<const uint32_t*>(code->GetBufferPointer()), &shader->shader);
    if (HostFailed(result)) {
        shader->shader = nullptr;
        Box("Invalid Shader!", PR_D3DErrorString(result));
    }
    // The declaration is attempted even when the shader failed, so each pointer has to be tested
    // on its own.
    result = device->CreateVertexDeclaration(elements, &shader->vertexDeclaration);
    if (HostFailed(result)) {
        shader->vertexDeclaration = nullptr;
        Box("Invalid Shader Declaration!", PR_D3DErrorString(result));
    }
}

void CreatePixelObject(PR_PixelShader* shader, HostXBuffer* code) {
    HostRenderDevice* device = PR_State.current.device;
    if (device == nullptr)
        return;
    HostResult result = device->CreatePixelShader(
        static_cast<const uint32_t*>(code->GetBufferPointer()), &shader->shader);
    if (HostFailed(result)) {
        shader->shader = nullptr;
        Box("Invalid Shader!", PR_D3DErrorString(result));
    }
}

void ReleaseObjects(PR_VertexShader* shader) {
    Release(shader->shader);
    Release(shader->vertexDeclaration);
    // The compiler writes a new constant table into this field, so the old one must be released
    // first or its reference would be lost.
    Release(shader->constantTable);
}

void ReleaseObjects(PR_PixelShader* shader) {
    Release(shader->shader);
    Release(shader->constantTable);
}

// Assembles (table null) or compiles the source; the code, or null after
// the box with the caption.
template <class T> HostXBuffer* Translate(T* shader, const char* profile, const char* caption) {
    HostXBuffer* code = nullptr;
    HostXBuffer* errors = nullptr;
    HostResult result;
    // A null profile selects the assembler, which leaves constantTable null after the earlier
    // release. The compiler gets an empty string for a missing source, and "main" as the entry
    // point.
    if (profile == nullptr)
        result = HostXAssembleShader(shader->source,
                                     AssemblyLength(shader->source, shader->sourceLength), 0, &code,
                                     &errors);
    else
        result = HostXCompileShader(shader->source != nullptr ? shader->source : "",
                                    TextLength(shader->source, shader->sourceLength), "main",
                                    profile, 0, &code, &errors, &shader->constantTable);
    // Success without a code buffer is treated as failure too, so a non-null result can be used
    // directly. The caller owns that buffer and must release it.
    if (HostFailed(result) || code == nullptr) {
        ErrorBox(errors, caption);
        Release(errors);
        Release(code);
        return nullptr;
    }
    // Messages that come with a successful translation are dropped without being shown.
    Release(errors);
    return code;
}

} // namespace

PR_VertexShader* PR_AllocVertexShader() {
    // The new record is already in the list and zero-filled; PR_FindVertexShader can only match it
    // once the caller has set its name.
    return Append(PR_State.shaders.vertexShaders);
}

PR_PixelShader* PR_AllocPixelShader() {
    return Append(PR_State.shaders.pixelShaders);
}

PR_VertexShader* PR_FindVertexShader(const char* name) {
    return Find(PR_State.shaders.vertexShaders, name);
}

PR_PixelShader* PR_FindPixelShader(const char* name) {
    return Find(PR_State.shaders.pixelShaders, name);
}

const char* PR_VertexShaderProfile(uint32_t profile) {
    // Numbers without a case, such as 0 and 2, fall back to vs_1_1 instead of failing.
    switch (profile) {
    case 1:
        return "vs_2_0";
    case 3:
        return "vs_2_sw";
    default:
        return "vs_1_1";
    }
}

const char* PR_PixelShaderProfile(uint32_t profile) {
    // 5 has no case and, like 0, gives ps_1_1.
    switch (profile) {
    case 1:
        return "ps_1_2";
    case 2:
        return "ps_1_3";
    case 3:
        return "ps_1_4";
    case 4:
        return "ps_2_0";
    case 6:
        return "ps_2_sw";
    default:
        return "ps_1_1";
    }
}

void PR_InitializeVertexShader(PR_VertexShader* shader, const HostVertexElement* elements) {
    // These checks come before any release, so a rejected call leaves existing objects in place.
    if (shader == nullptr || elements == nullptr || shader->kind == PR_SHADER_NONE)
        return;
    if (shader->kind == PR_SHADER_HLSL) {
        PR_InitializeHLSLVertexShader(shader, elements);
        return;
    }
    // Released before translating: if the new source fails, the shader ends up with no objects,
    // not with the previous ones.
    ReleaseObjects(shader);
    HostXBuffer* code = Translate(shader, nullptr, "Vertex Shader Compiler Error");
    if (code == nullptr)
        return;
    CreateVertexObjects(shader, code, elements);
    // The code buffer is needed only while the device objects are created; it is freed whether or
    // not that succeeded.
    code->Release();
}

void PR_InitializeHLSLVertexShader(PR_VertexShader* shader, const HostVertexElement* elements) {
    // Kind is not checked, so a direct call compiles the source as HLSL whatever the record says.
    if (shader == nullptr || elements == nullptr)
        return;
    ReleaseObjects(shader);
    HostXBuffer* code = Translate(shader, PR_VertexShaderProfile(shader->profile),
                                  "HLSL Vertex Shader Compiler Error");
    if (code == nullptr)
        return;
    CreateVertexObjects(shader, code, elements);
    code->Release();
}

void PR_InitializePixelShader(PR_PixelShader* shader) {
    if (shader == nullptr || shader->kind == PR_SHADER_NONE)
        return;
    // Any kind other than none or HLSL goes on to the assembler below.
    if (shader->kind == PR_SHADER_HLSL) {
        PR_InitializeHLSLPixelShader(shader);
        return;
    }
    ReleaseObjects(shader);
    HostXBuffer* code = Translate(shader, nullptr, "Pixel Shader Compiler Error");
    if (code == nullptr)
        return;
    CreatePixelObject(shader, code);
    code->Release();
}

void PR_InitializeHLSLPixelShader(PR_PixelShader* shader) {
    if (shader == nullptr)
        return;
    // As for vertex shaders, the old shader and constant table go first, since the compile fills
    // constantTable again.
    ReleaseObjects(shader);
    HostXBuffer* code = Translate(shader, PR_PixelShaderProfile(shader->profile),
                                  "HLSL Pixel Shader Compiler Error");
    if (code == nullptr)
        return;
    CreatePixelObject(shader, code);
    code->Release();
}
