// Writers of the rendering layer's files for tests: chunked object files
// and character libraries, made in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Little-endian bytes with nested chunks {u16 id, u32 length from the
// header's first byte}; End() patches the length of the innermost chunk.
class ChunkWriter {
  public:
    ChunkWriter& Begin(uint16_t id);
    ChunkWriter& End();
    ChunkWriter& U8(uint8_t v);
    ChunkWriter& U16(uint16_t v);
    ChunkWriter& U32(uint32_t v);
    ChunkWriter& S32(int32_t v) { return U32(uint32_t(v)); }
    ChunkWriter& F32(float v);
    ChunkWriter& Name(const std::string& text); // with its zero byte
    ChunkWriter& Raw(const void* data, size_t size);
    ChunkWriter& Zeros(size_t count);
    // A whole chunk holding one u32, or nothing.
    ChunkWriter& Chunk(uint16_t id) { return Begin(id).End(); }
    ChunkWriter& ChunkU32(uint16_t id, uint32_t v) { return Begin(id).U32(v).End(); }
    ChunkWriter& ChunkName(uint16_t id, const std::string& text) {
        return Begin(id).Name(text).End();
    }

    std::vector<uint8_t>& Bytes() { return bytes_; }
    size_t Size() const { return bytes_.size(); }
    // Overwrites a u32 at a byte offset.
    void PatchU32(size_t offset, uint32_t v);

  private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};

// Object-file pieces on a ChunkWriter.
namespace objfile {

struct Vertex {
    float x, y, z;
    int16_t nx = 0, ny = 0, nz = 1024;
};

struct Face {
    uint16_t material = 0, material2 = 0;
    uint32_t a = 0, b = 1, c = 2;
    uint32_t colour = 0xFF808080u;
};

void Vertices(ChunkWriter& w, const std::vector<Vertex>& vertices);
void Faces(ChunkWriter& w, const std::vector<Face>& faces);
// Rotation keys at the times (identity rotations), position or scale keys.
void RotationKeys(ChunkWriter& w, const std::vector<int32_t>& times);
void VectorKeys(ChunkWriter& w, uint16_t id, const std::vector<int32_t>& times);
void Hierarchy(ChunkWriter& w, int32_t child, int32_t sibling, int32_t parent);
// A segment chunk 0x1010 and a triangle of three vertices.
void TriangleSegment(ChunkWriter& w, const std::string& name);

} // namespace objfile
