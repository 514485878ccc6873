// A checked reference to a scene object that may be destroyed before the
// reference goes: it keeps the object's handle and resolves it on each use,
// so it reads as null once the object is destroyed or its heap reset.
//
// Main thread only, like the handle table.
#pragma once

#include <cstdint>

class ObBase;

class ObRef {
  public:
    ObRef() = default;
    explicit ObRef(ObBase* object) { Set(object); }

    void Set(ObBase* object);
    void Clear() { m_handle = 0; }
    // The object, or null when it is gone (or none was set).
    ObBase* Get() const;
    uint32_t GetHandle() const { return m_handle; }

  private:
    uint32_t m_handle = 0;
};

// The object's script handle, made on first use. It records the heap of the
// object's own block (when an engine heap gave it), so it dies with that
// heap, not with whatever heap is current when it is first handed out.
uint32_t ObHandleOf(ObBase* object);
