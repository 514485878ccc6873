// Data records on disk: record files, loading, saving, and the containers of
// dynamic records.
//
// A static record is one big-endian dict record file. A dynamic record is a
// directory: a dynamic child is a subdirectory, a static child a file named
// after it (read also as name + ".utd"). A container's path below the
// record's directory comes from its "__parent" chain, which the store sets
// itself on every read and copy. Paths are built directly on the record's
// location, so the process's working directory is never changed. Files are
// written through a temporary sibling that replaces the old file only once
// it was written whole.
#include "engine/util/ut_data.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/fl_dir.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_table.h"

#include <cstring>
#include <new>
#include <string>

namespace {

const char* kSeparator = "/";

// Puts exactly one separator between the parts: "save" and "slot1" give "save/slot1". The inputs
// stay unchanged, as the text is built in a copy.
UtString Joined(const UtString& a, const UtString& b) {
    UtString out(a);
    out.AppendText(kSeparator);
    out.Append(b);
    return out;
}

// These entries describe the container itself. SaveTree skips them so that they are never taken
// for children to be written.
bool IsReservedKey(UtKeyId key) {
    const UtDataReservedKeys& k = UtDataGetReservedKeys();
    return key == k.table || key == k.schema || key == k.name || key == k.parent;
}

// Removing the table entry is what makes a container dynamic, as IsDynamic tests for nothing else.
// Other entries stay, so children already loaded survive.
void MakeDynamic(UtDict& container, const UtString& name, UtDict* parent) {
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    container.Erase(keys.table);
    container.Erase(keys.schema);
    UtDataSetNameAndParent(container, name, parent);
}

// The text after the last separator ("/" or "\"), or all of it.
UtString LastComponent(const UtString& path) {
    const std::string text = UtStrGetChars(path.Buffer());
    // With "save/slot1" the separator is found at 4 and the text from 5 on, "slot1", is returned.
    // A path ending in a separator gives an empty text.
    const size_t at = text.find_last_of("/\\");
    return UtString(at == std::string::npos ? text.c_str() : text.c_str() + at + 1);
}

// Frees the memory on every way out of UtDataReadFile. The pointer is null when the allocation
// failed, so it must be tested before use.
struct Buffer {
    explicit Buffer(uint32_t size) : data(static_cast<uint8_t*>(R0MemAlloc(size))) {}
    ~Buffer() { R0MemFree(data); }
    uint8_t* data;
};

} // namespace

bool UtDataIsSafeName(const UtString& name) {
    // The length counts bytes, hence the halving for UTF-16: 10 bytes make 5 units. The whole
    // length is handed to the check, so characters behind an embedded zero are examined too.
    UtStrBuffer* b = name.Buffer();
    const uint32_t length = UtStrGetLength(b);
    if (length == 0 || b->characters == nullptr)
        return false;
    if (b->encoding != R0_TEXT_UTF16)
        return R0NameIsSafeComponent(std::string_view(b->characters, length));
    std::u16string wide(length / 2, u'\0');
    std::memcpy(wide.data(), b->characters, wide.size() * 2);
    return R0NameIsSafeComponent(wide);
}

UtDict* UtDataGetParent(const UtDict& container) {
    // Null means either that there is no usable link or that this is a root, whose link is stored
    // as a null pointer. Loops that climb the chain end on it.
    auto it = container.Find(UtDataGetReservedKeys().parent);
    if (it == container.end() || it->second.GetType() != UT_TYPE_VOIDPTR)
        return nullptr;
    return static_cast<UtDict*>(it->second.GetVoidPtr());
}

// Replaces the container only after the whole file was read, converted and loaded; on an error it
// keeps its old content. With keep set, loading starts from a copy of the present entries instead
// of an empty dict.
int32_t UtDataReadFile(uint32_t location, const UtString& path, UtDict* container, bool keep) {
    if (container == nullptr)
        return UT_DATA_ERR_NOT_OPENED;
    FlFile* file = FlFileOpen(location, path, FL_FILE_READ);
    if (file == nullptr)
        return UT_DATA_ERR_NOT_OPENED;
    const int32_t size = FlFileGetSize(file);
    // Covers an empty file as well as a negative size, which would turn into a huge number in the
    // cast below.
    if (size <= 0) {
        FlFileClose(file);
        return UT_DATA_ERR_NOTHING_READ;
    }
    Buffer buffer(static_cast<uint32_t>(size));
    // A failed allocation counts as 0 bytes read, so the size comparison after the close reports
    // it along with short reads.
    const uint32_t read =
        buffer.data != nullptr ? FlFileRead(file, buffer.data, 1, uint32_t(size)) : 0;
    FlFileClose(file);
    if (read != uint32_t(size))
        return UT_DATA_ERR_NOTHING_READ;
    // Stored records carry no state: a file never claims to be converted.
    if (size >= 8)
        std::memset(buffer.data + 4, 0, 4);
    // The bytes are converted in place, and this must precede the load, which reads the same
    // buffer.
    int32_t result = RsDictResConvert(buffer.data, uint32_t(size), nullptr);
    if (result != 0)
        return result;
    try {
        UtDict fresh;
        if (keep)
            fresh = *container;
        result = RsDictResLoad(buffer.data, uint32_t(size), &fresh);
        if (result != 0)
            return result;
        // The swap is the last step, so an exception or a load error before it only discards the
        // fresh dict.
        container->Swap(fresh);
    } catch (const std::bad_alloc&) {
        return RS_RES_ERR_NO_MEMORY;
    }
    // The nested containers were loaded below a dict at another address, so their parent links
    // must be set again for this one.
    UtDataRelinkParents(*container);
    return 0;
}

int32_t UtDataWriteFile(uint32_t location, const UtString& path, const UtDict& container) {
    uint32_t size = 0;
    // The record is built in memory first, so a container that can't be flattened leaves the file
    // on disk untouched.
    void* record = RsDictResCreate(container, &g_UtEndianNToB, &size);
    if (record == nullptr)
        return UT_DATA_ERR_NOT_FLATTENED;
    const bool written = FlFileReplace(location, path, record, size);
    R0MemFree(record);
    return written ? 0 : -10004;
}

UtData::UtData(uint32_t location, const UtString* subPath, const UtString& name, bool create,
               bool readOnly)
    : m_location(0), m_readOnly(false), m_status(0) {
    // A record found nowhere stays an empty static one.
    UtDataInitStaticContainer(nullptr, m_root, UtString("Root"));
    // Load also sets the path, location and read-only flag, all of which InitContainer needs
    // below.
    m_status = Load(location, subPath, name, readOnly);
    // This is the code Load starts with; it remains when neither a file nor a usable directory was
    // found. An existing file that fails to load reports the reader's code instead. The record
    // created here is dynamic, and a read-only one can't be created.
    if (m_status == -5 && create) {
        if (!InitContainer(nullptr, m_root, name, true)) {
            UtDebugPrint("UtData constructor failed because UtData is read-only or directory in "
                         "inaccessible\n");
            m_status = -10004;
        } else {
            m_status = 0;
        }
    }
}

int32_t UtData::Load(uint32_t location, const UtString* subPath, const UtString& name,
                     bool readOnly) {
    int32_t result = -5;
    // Path and location must be set before anything is opened, because OpenDiskContainer takes
    // both from the members.
    m_path = subPath != nullptr ? Joined(*subPath, name) : name;
    m_location = location;
    // A file is tried before a directory, and the kind found decides whether the record is static
    // or dynamic.
    if (FlFileExistsStr(location, m_path)) {
        result = UtDataReadFile(location, m_path, &m_root, false);
        if (result == 0) {
            // A null parent marks the top of the chain; FileHolder and ContainerPath stop climbing
            // there.
            m_root[UtDataGetReservedKeys().parent].SetVoidPtr(nullptr);
        } else {
            UtDebugPrint("File %s at location %x is not a valid UtData",
                         UtStrGetChars(m_path.Buffer()), location);
            // Nothing of the file is kept, and no path to save over it.
            m_root.Clear();
            UtDataInitStaticContainer(nullptr, m_root, UtString("Root"));
            m_path = UtString();
        }
    } else if (FlDirExistsStr(location, m_path)) {
        m_root.Clear();
        // Only marks the root as dynamic. No child is read now; FindContainer and OpenContainer
        // load each one when it is first asked for.
        if (OpenDiskContainer(nullptr, m_path) != nullptr)
            result = 0;
        else
            UtDebugPrint("Directory %s at location %x could not be loaded as a dynamic UtData",
                         UtStrGetChars(m_path.Buffer()), location);
    }
    m_readOnly = readOnly;
    return result;
}

// A static container is set up in memory only, while a dynamic one gets its directory at once. On
// failure the container has already been changed, so the caller has to drop it, as OpenContainer
// does.
bool UtData::InitContainer(UtDict* parent, UtDict& container, const UtString& name, bool dynamic) {
    if (!dynamic) {
        UtDataInitStaticContainer(parent, container, name);
        return true;
    }
    MakeDynamic(container, name, parent);
    return !m_readOnly && SaveTree(&container) >= 0;
}

void UtData::Clear() {
    // Must be read before clearing: an emptied root has no table entry and would count as dynamic.
    // A dynamic root takes its name back from the path, "slot1" for "save/slot1".
    const bool dynamic = IsDynamic(&m_root);
    m_root.Clear();
    InitContainer(nullptr, m_root, dynamic ? LastComponent(m_path) : UtString("Root"), dynamic);
}

bool UtData::IsDynamic(const UtDict* container) const {
    return !Resolve(container)->HasKey(UtDataGetReservedKeys().table);
}

// The container's directory or file below the record's location.
UtString UtData::ContainerPath(const UtDict* container) const {
    UtString relative;
    // Builds the path from the innermost name outwards. For b inside a below a root at "save", the
    // text grows from "/b" to "/a/b", and m_path goes in front to give "save/a/b". The root's own
    // name is left out because m_path already holds it.
    for (const UtDict* c = container; c != nullptr && c != &m_root; c = UtDataGetParent(*c)) {
        UtString step(kSeparator);
        auto it = c->Find(UtDataGetReservedKeys().name);
        if (it != c->end())
            step.Append(it->second.GetUtString());
        step.Append(relative);
        relative = step;
    }
    UtString path(m_path);
    path.Append(relative);
    return path;
}

// The container whose file holds this one: the static container right
// below a dynamic one (the root for a static record).
UtDict* UtData::FileHolder(UtDict* container) {
    UtDict* holder = container;
    // With a dynamic root holding static a, and b inside a, the climb from b stops at a, whose
    // file contains both. The null test must come before IsDynamic, which would take null for the
    // root.
    for (UtDict* p = UtDataGetParent(*holder); p != nullptr && !IsDynamic(p);
         p = UtDataGetParent(*holder))
        holder = p;
    return holder;
}

int32_t UtData::Save(UtDict* container) {
    // The read-only flag is checked here and in the other callers, not in SaveTree, so a new
    // caller of SaveTree has to check it as well.
    if (m_readOnly)
        return UT_DATA_ERR_NOT_WRITTEN;
    // The path is empty after a file failed to load; Load clears it so that the bad file isn't
    // overwritten.
    if (UtStrGetLength(m_path.Buffer()) == 0) {
        UtDebugPrint("File information not set up for UtData; unable to write.");
        return UT_ERR_NO_ENTRY;
    }
    return SaveTree(Resolve(container));
}

int32_t UtData::SaveTree(UtDict* container) {
    container = Resolve(container);
    if (!IsDynamic(container)) {
        // A nested static container has no file of its own, so saving it writes the whole file of
        // its holder, siblings included.
        UtDict* holder = FileHolder(container);
        return UtDataWriteFile(m_location, ContainerPath(holder), *holder);
    }
    const UtString directory = ContainerPath(container);
    // The directory has to exist before the loop, since the children are written below it.
    if (!FlDirExistsStr(m_location, directory) && !FlCreateDir(m_location, directory))
        return UT_DATA_ERR_NO_DIRECTORY;
    int32_t result = 0;
    // Only child containers in memory are written; other entries of a dynamic container are passed
    // over, and children not loaded keep their files as they are. The first error ends the loop,
    // with the children saved before it already on disk.
    for (auto& [key, entry] : *container) {
        if (IsReservedKey(key) || !UtDataIsChildContainer(entry))
            continue;
        result = SaveTree(&entry.GetUtDict());
        if (result < 0)
            return result;
    }
    return result;
}

UtDict* UtData::GetContainer(const UtString* path) {
    // A null path means the root, but an empty one goes on to FindContainer and gives null.
    // GetContainerByPath differs in that an empty path gives the root.
    return path == nullptr ? &m_root : FindContainer(&m_root, *path);
}

UtDict* UtData::GetContainerByPath(const UtString& path) {
    return UtStrGetLength(path.Buffer()) == 0 ? &m_root : FindContainer(&m_root, path);
}

UtDict* UtData::GetSubContainer(UtDict* container, const UtString& path) {
    return FindContainer(container, path);
}

UtDict* UtData::FindContainer(UtDict* start, const UtString& path) {
    const std::string text = UtStrGetChars(UtString(path).Buffer());
    if (text.empty())
        return nullptr;
    UtDict* current = Resolve(start);
    size_t from = 0;
    // Takes one name per round. For "a:bc" the first colon is at 1, giving "a", then from is 2 and
    // the end, 4, gives "bc". A colon at the very end adds no step, so "a:" finds the same
    // container as "a".
    while (current != nullptr && from < text.size()) {
        size_t to = text.find(':', from);
        if (to == std::string::npos)
            to = text.size();
        const UtString name(text.substr(from, to - from).c_str());
        from = to + 1;
        // A container in memory wins over the disk, so unsaved changes are seen. Only a dynamic
        // container goes on to look on disk, and loading then adds the child to it.
        auto it = current->Find(UtDictKeyFromString(name));
        if (it != current->end() && UtDataIsChildContainer(it->second))
            current = &it->second.GetUtDict();
        else if (IsDynamic(current))
            current = OpenDiskContainer(current, name);
        else
            current = nullptr;
    }
    return current;
}

UtDict* UtData::OpenDiskContainer(UtDict* parent, const UtString& name) {
    // Without a parent the root itself is opened: the directory tested is m_path, and the name is
    // merely stored.
    if (parent == nullptr) {
        if (!FlDirExistsStr(m_location, m_path))
            return nullptr;
        MakeDynamic(m_root, name, nullptr);
        return &m_root;
    }
    const UtKeyId key = UtDictKeyFromString(name);
    // The name becomes part of a path, so it must be checked before the join. A key already in
    // memory is refused, which keeps its entry from being replaced by the disk's content.
    if (!UtDataIsSafeName(name) || parent->HasKey(key))
        return nullptr;
    const UtString path = Joined(ContainerPath(parent), name);
    if (FlDirExistsStr(m_location, path)) {
        UtDict& child = (*parent)[key].GetUtDict();
        MakeDynamic(child, name, parent);
        return &child;
    }
    UtString file = path;
    // The bare name is tried before the suffixed one. Saving writes the bare name, as
    // ContainerPath adds no suffix, so the other order would let an old "a.utd" hide a newer "a".
    if (!FlFileExistsStr(m_location, file)) {
        file.AppendText(".utd");
        if (!FlFileExistsStr(m_location, file))
            return nullptr;
    }
    // Read into a local dict first, so that a failed read leaves no empty entry in the parent.
    UtDict loaded;
    if (UtDataReadFile(m_location, file, &loaded, false) != 0)
        return nullptr;
    UtDict& child = (*parent)[key].GetUtDict();
    child.Swap(loaded);
    // The name and parent are set after the swap, which would otherwise overwrite them with those
    // from the file. The nested containers still point to the local dict and need relinking before
    // it goes away.
    UtDataSetNameAndParent(child, name, parent);
    UtDataRelinkParents(child);
    return &child;
}

UtDict* UtData::OpenContainer(UtDict* parent, const UtString& name, bool dynamic) {
    parent = Resolve(parent);
    if (!UtDataIsSafeName(name))
        return nullptr;
    const UtKeyId key = UtDictKeyFromString(name);
    auto it = parent->Find(key);
    if (it != parent->end()) {
        // An existing container is returned whatever its kind; the dynamic argument matters only
        // when a new one is created.
        if (it->second.GetType() == UT_TYPE_UTDICT)
            return &it->second.GetUtDict();
        UtDebugPrint("New container key name %s already used for something else",
                     UtStrGetChars(name.Buffer()));
        return nullptr;
    }
    // A static parent is stored as part of a single file, which has no place for a subdirectory.
    if (dynamic && !IsDynamic(parent)) {
        UtDebugPrint("Can't nest a dynamic container within a non-dynamic container!");
        return nullptr;
    }
    // The disk is asked before creating, so stored content isn't replaced by an empty container.
    // What is found may be static even if a dynamic one was requested.
    if (IsDynamic(parent)) {
        if (UtDict* found = OpenDiskContainer(parent, name))
            return found;
    }
    UtDict& child = (*parent)[key].GetUtDict();
    if (InitContainer(parent, child, name, dynamic))
        return &child;
    // Takes the half-made entry out again, for instance when a dynamic child was requested in a
    // read-only record.
    parent->Erase(key);
    return nullptr;
}

// Drops a child from memory but leaves its files, so it can be loaded again on demand. That works
// only below a dynamic parent. Without save, or in a read-only record, unsaved changes are lost;
// pointers into the child end with the erase.
int32_t UtData::ReleaseContainer(UtDict* parent, const UtString& name, bool save) {
    parent = Resolve(parent);
    const UtKeyId key = UtDictKeyFromString(name);
    if (!IsDynamic(parent) || parent->GetType(key) != UT_TYPE_UTDICT)
        return UT_ERR_NO_ENTRY;
    int32_t result = 0;
    if (save && !m_readOnly)
        result = SaveTree(&(*parent)[key].GetUtDict());
    if (result < 0)
        return result; // kept: its changes are not on disk
    parent->Erase(key);
    return result;
}

int32_t UtData::RemoveContainer(UtDict* parent, const UtString& name) {
    parent = Resolve(parent);
    const UtKeyId key = UtDictKeyFromString(name);
    if (!UtDataIsSafeName(name) || parent->GetType(key) != UT_TYPE_UTDICT)
        return UT_ERR_NO_ENTRY;
    // Below a static parent there is no separate file to delete; the child leaves the disk when
    // the holding file is next saved.
    if (IsDynamic(parent)) {
        const UtString path = Joined(ContainerPath(parent), name);
        // The child's kind tells whether it is a directory or a file. For a file both names are
        // deleted, since it may have been loaded from either, and one left over would be found
        // again by the next open.
        if (IsDynamic(&(*parent)[key].GetUtDict())) {
            FlDeleteDirTree(m_location, path);
        } else {
            FlFileDeleteStr(m_location, path);
            FlFileDeleteStr(m_location, UtStringConcatText(path, ".utd"));
        }
    }
    parent->Erase(key);
    return 0;
}

UtData& UtData::CopyContainer(UtDict* container, UtData& target) {
    container = Resolve(container);
    if (IsDynamic(container)) {
        UtDebugPrint("Cannot copy a dynamic container");
        return target;
    }
    // The copy is complete before the target changes, so the container may even lie inside the
    // target. The target keeps its own path and location, and a later save goes there.
    UtDict copy(*container);
    target.m_root.Swap(copy);
    // The copied link still names the source's parent; cleared, it makes this dict the top of its
    // chain.
    target.m_root[UtDataGetReservedKeys().parent].SetVoidPtr(nullptr);
    UtDataRelinkParents(target.m_root);
    return target;
}

UtDict* UtData::AddContainerCopy(UtDict* parent, const UtString& name, const UtData& source) {
    parent = Resolve(parent);
    if (source.IsDynamic(nullptr)) {
        UtDebugPrint("Cannot append a dynamic UtData to another");
        return nullptr;
    }
    const UtKeyId key = UtDictKeyFromString(name);
    if (!UtDataIsSafeName(name) || parent->HasKey(key))
        return nullptr;
    // Copied before the new entry is added, so a record can be appended to itself without the copy
    // containing the new child. It stays in memory until saved.
    UtDict copy(source.m_root);
    UtDict& child = (*parent)[key].GetUtDict();
    child.Swap(copy);
    UtDataSetNameAndParent(child, name, parent);
    UtDataRelinkParents(child);
    return &child;
}

void UtData::GetContainerName(UtDict* container, UtString* out) {
    container = Resolve(container);
    auto it = container->Find(UtDataGetReservedKeys().name);
    // Without a name of string type the caller's text is left as it was.
    if (out != nullptr && it != container->end() && it->second.GetType() == UT_TYPE_STRING)
        *out = it->second.GetUtString();
}
