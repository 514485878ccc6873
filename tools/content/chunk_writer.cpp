/*
 * Builds little-endian chunk data in one growing byte vector and adds ready-made object-file
 * pieces on top. Begin pushes the chunk's start offset on a stack and writes a header whose length
 * is 0; End pops that offset and patches the real length in. Chunks can therefore nest, and each
 * Begin needs its End before the bytes are used.
 */
#include "tools/content/chunk_writer.h"

#include <cstring>

ChunkWriter& ChunkWriter::Begin(uint16_t id) {
    open_.push_back(bytes_.size());
    U16(id);
    return U32(0);
}

ChunkWriter& ChunkWriter::End() {
    // An open chunk is required: back() and pop_back() are undefined on an empty vector.
    size_t start = open_.back();
    open_.pop_back();
    // The length sits behind the 2-byte id and counts the 6-byte header too: an empty chunk gets
    // 6, one holding a u32 gets 10.
    PatchU32(start + 2, uint32_t(bytes_.size() - start));
    return *this;
}

ChunkWriter& ChunkWriter::U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

ChunkWriter& ChunkWriter::U16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
    return *this;
}

ChunkWriter& ChunkWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(uint8_t(v >> (8 * i)));
    return *this;
}

ChunkWriter& ChunkWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}

ChunkWriter& ChunkWriter::Name(const std::string& text) {
    Raw(text.data(), text.size());
    return U8(0);
}

ChunkWriter& ChunkWriter::Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}

ChunkWriter& ChunkWriter::Zeros(size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
}

// Never grows the vector, so offset + 4 must not pass the current size.
void ChunkWriter::PatchU32(size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes_[offset + size_t(i)] = uint8_t(v >> (8 * i));
}

namespace objfile {

void Vertices(ChunkWriter& w, const std::vector<Vertex>& vertices) {
    w.Begin(0x1030).U32(uint32_t(vertices.size()));
    for (const Vertex& v : vertices)
        w.F32(v.x).F32(v.y).F32(v.z).U16(uint16_t(v.nx)).U16(uint16_t(v.ny)).U16(uint16_t(v.nz));
    w.End();
}

void Faces(ChunkWriter& w, const std::vector<Face>& faces) {
    w.Begin(0x1040).U32(uint32_t(faces.size()));
    for (const Face& f : faces) {
        w.U16(f.material).U16(f.material2).U32(f.a).U32(f.b).U32(f.c);
        // Pair i is (i/8, i/16), so the pairs differ from one another: pair 8 is (1, 0.5) and the
        // last (2.5, 1.25). A whole face takes 203 bytes.
        for (int i = 0; i < 21; ++i)
            w.F32(float(i) / 8.0f).F32(float(i) / 16.0f);
        w.U32(f.colour).U32(f.colour).U32(f.colour);
        w.U16(0).U16(0).U16(1024).U8(7);
    }
    w.End();
}

void RotationKeys(ChunkWriter& w, const std::vector<int32_t>& times) {
    w.Begin(0x1F20).U32(uint32_t(times.size()));
    for (int32_t t : times) {
        // Each key takes 122 bytes, its second quaternion included.
        w.S32(t).U16(0).Zeros(20);
        w.F32(0).F32(0).F32(0).F32(1).Zeros(64);
        w.F32(0).F32(0).F32(0).F32(1);
    }
    w.End();
}

void VectorKeys(ChunkWriter& w, uint16_t id, const std::vector<int32_t>& times) {
    w.Begin(id).U32(uint32_t(times.size()));
    for (int32_t t : times)
        w.S32(t).U16(0).Zeros(20).F32(1).F32(2).F32(3).Zeros(64);
    w.End();
}

void Hierarchy(ChunkWriter& w, int32_t child, int32_t sibling, int32_t parent) {
    w.Begin(0x1F50).S32(child).S32(sibling).S32(parent).End();
}

void TriangleSegment(ChunkWriter& w, const std::string& name) {
    // The name chunk is already closed here, so the three chunks lie side by side. The default
    // Face uses indices 0, 1 and 2, which fit the three vertices.
    w.ChunkName(0x1010, name);
    Vertices(w, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Faces(w, {Face{}});
}

} // namespace objfile
