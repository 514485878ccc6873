// Internals of the render kit's helper library.
#pragma once

#include "engine/host/host_render_local.h"
#include "engine/host/host_render_tools.h"

#include <string>
#include <vector>

namespace host_render {

// Holds its own copy of the bytes and offers no way to resize it, so the pointer and the size stay
// the same for as long as the object lives.
class XBuffer final : public Counted<HostXBuffer> {
  public:
    XBuffer(const void* data, size_t size);
    const void* GetBufferPointer() override { return bytes_.data(); }
    uint32_t GetBufferSize() override { return static_cast<uint32_t>(bytes_.size()); }

  private:
    HostVector<uint8_t> bytes_;
};

XBuffer* TextBuffer(const std::string& text); // zero-terminated
XBuffer* TokenBuffer(const std::vector<uint32_t>& tokens);
uint32_t TextHash(const std::string& text);

} // namespace host_render
