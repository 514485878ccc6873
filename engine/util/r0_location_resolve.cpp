// Resolving (location, relative path) to a native path that passes a check,
// and the path text conversions of the file layer.
#include "engine/util/r0_location.h"

#include "engine/host/host_file.h"
#include "engine/host/host_text.h"
#include "engine/platform/r0_memory.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"

#include <cstring>

namespace {
// Turns a location id and relative text into a native path. R0LocCandidates builds one path per
// folder from R0LocGet, and R0LocResolveNative takes the first that Check accepts on disk.
// Relative text passes the component rules before it is joined to a folder, so a refused name ends
// the request before the file system is asked. R0LocResolvePath puts a conversion at each end:
// engine string to UTF-8, and the result back to the encoding the caller used. The root test and
// folder creation take native paths directly, and nothing here keeps state of its own.
template <class Char> bool SafeComponent(std::basic_string_view<Char> name) {
    if (name.empty() || name.size() > R0_NAME_COMPONENT_MAX)
        return false;
    // The size limit matters: a name of three or more dots is accepted as an ordinary name.
    if (name.size() <= 2 && name.find_first_not_of(Char('.')) == name.npos)
        return false; // "." or ".."
    for (Char c : name)
        if (c == 0 || c == Char('/') || c == Char('\\') || c == Char(':'))
            return false;
    return true;
}
} // namespace

bool R0NameIsSafeComponent(std::string_view name) {
    return SafeComponent(name);
}
bool R0NameIsSafeComponent(std::u16string_view name) {
    return SafeComponent(name);
}

bool R0PathIsInside(std::string_view path) {
    if (path.empty())
        return false;
    // A separator at the end leaves start equal to the size, so one more, empty component is
    // tested and refused: "a/" gives "a", then "".
    for (size_t start = 0;;) {
        const size_t end = path.find_first_of("/\\", start);
        if (!R0NameIsSafeComponent(path.substr(start, end == path.npos ? path.npos : end - start)))
            return false;
        if (end == path.npos)
            return true;
        start = end + 1;
    }
}

// out is written only on success, and only after relative has been read, so both may be the same
// string.
bool R0LocNativeRelative(const std::string& relative, std::string* out) {
    std::string joined;
    // A trailing separator skips the whole split, so "maps/" yields an empty tail and not "maps".
    if (!relative.empty() && relative.back() != '/' && relative.back() != '\\') {
        size_t start = 0;
        // Example: "\a//b" gives an empty piece, "a", an empty piece and "b", joined as "a/b".
        while (start <= relative.size()) {
            size_t end = relative.find_first_of("/\\", start);
            if (end == std::string::npos)
                end = relative.size();
            if (end > start) {
                if (!joined.empty())
                    joined += '/';
                joined.append(relative, start, end - start);
            }
            start = end + 1;
        }
        // joined cannot be empty here, because the last character was not a separator; a refusal
        // therefore means a bad component such as "..".
        if (!R0PathIsInside(joined))
            return false;
    }
    *out = joined;
    return true;
}

namespace {
std::string Join(const std::string& folder, const std::string& tail) {
    if (tail.empty())
        return folder;
    // The root already ends with its separator, so "/" and "a" must give "/a" and not "//a".
    return folder == "/" ? "/" + tail : folder + "/" + tail;
}

// The path itself, or failing that one that differs only in case, when it is
// of the kind asked.
bool FindOfKind(const std::string& path, HostPathKind kind, std::string* found) {
    if (HostPathGetKind(path.c_str()) == kind) {
        *found = path;
        return true;
    }
    std::string other;
    // The second lookup also runs when the exact path exists but is of another kind, and its
    // result must have the right kind too.
    if (!HostPathFindCaseless(path.c_str(), &other) || HostPathGetKind(other.c_str()) != kind)
        return false;
    *found = other;
    return true;
}

// found receives the spelling that exists on disk, which may differ from candidate, and is left
// alone when the check fails.
bool Check(const std::string& candidate, R0LocCheck check, std::string* found) {
    switch (check) {
    case R0_LOC_CHECK_FILE:
        return FindOfKind(candidate, HOST_PATH_FILE, found);
    case R0_LOC_CHECK_DIR:
        return FindOfKind(candidate, HOST_PATH_DIRECTORY, found);
    case R0_LOC_CHECK_FOLDER: {
        size_t cut = candidate.find_last_of('/');
        if (cut == std::string::npos)
            return false;
        std::string folder;
        // For "/a.txt" the cut is 0 and the substring would be empty, so the root is named
        // explicitly.
        if (!FindOfKind(cut == 0 ? std::string("/") : candidate.substr(0, cut), HOST_PATH_DIRECTORY,
                        &folder))
            return false;
        // An existing entry spelled in another case is the one meant.
        std::string path = Join(folder, candidate.substr(cut + 1));
        std::string existing;
        // When no entry matches, the last component keeps the caller's spelling, so a file about
        // to be created passes: "/Save/New.dat" becomes "/save/New.dat" if the folder is "/save".
        if (HostPathFindCaseless(path.c_str(), &existing))
            path = existing;
        *found = path;
        return true;
    }
    }
    return false;
}
} // namespace

bool R0LocCandidates(uint32_t location, const std::string& relative,
                     std::vector<std::string>* out) {
    out->clear();
    if (location == R0_LOC_NATIVEPATH_ID) {
        if (!relative.empty() && relative[0] == '/') {
            std::string native(relative);
            for (char& c : native)
                if (c == '\\')
                    c = '/';
            out->push_back(native);
            return true;
        }
        UtDebugPrint("WARNING: Location R0_LOC_NATIVEPATH_ID used with a partial path!!\n");
        // From here a partial or empty path is handled like any other relative one, including the
        // refusal of "..".
        location = R0_LOC_CURRENTDIR_ID;
    }
    const R0Location* record = R0LocGet(location);
    std::string tail;
    if (record == nullptr || !R0LocNativeRelative(relative, &tail))
        return false;
    // Folder 0 is read even for an empty tail, so a record from R0LocGet must hold at least one
    // folder.
    const size_t tried = tail.empty() ? 1 : record->folders.size();
    for (size_t i = 0; i < tried; ++i)
        out->push_back(Join(record->folders[i], tail));
    return true;
}

bool R0LocResolveNative(uint32_t location, const std::string& relative, R0LocCheck check,
                        std::string* out) {
    std::vector<std::string> candidates;
    if (!R0LocCandidates(location, relative, &candidates))
        return false;
    // Earlier folders hide later ones. With R0_LOC_CHECK_FOLDER, "sub/x.dat" resolves to the first
    // folder that has "sub", even if x.dat exists only in a later one.
    for (const std::string& candidate : candidates)
        if (Check(candidate, check, out))
            return true;
    return false;
}

bool R0LocResolvePath(uint32_t location, const UtString& relative, bool mustBeFile, UtString* out) {
    std::string native, full;
    uint32_t encoding = R0_TEXT_ANSI;
    if (out == nullptr || !R0LocNativeFromString(relative, &native, &encoding))
        return false;
    if (!R0LocResolveNative(location, native, mustBeFile ? R0_LOC_CHECK_FILE : R0_LOC_CHECK_FOLDER,
                            &full))
        return false;
    return R0LocStringFromNative(full, encoding, out);
}

bool R0LocNativeFromString(const UtString& text, std::string* out, uint32_t* encoding) {
    UtStrBuffer* buffer = text.Buffer();
    uint32_t stored = R0_TEXT_ANSI;
    const char* chars = UtStrGetRawChars(buffer, &stored);
    const uint32_t length = UtStrGetLength(buffer);
    // Empty text succeeds for the two supported encodings; for another one out is still cleared,
    // but the result is false.
    if (chars == nullptr || length == 0) {
        out->clear();
        if (encoding != nullptr)
            *encoding = stored == R0_TEXT_UTF16 ? R0_TEXT_UTF16 : R0_TEXT_ANSI;
        return stored == R0_TEXT_ANSI || stored == R0_TEXT_UTF16;
    }
    if (stored == R0_TEXT_ANSI) {
        // The converter gets no length and stops at the terminator, so an inner NUL would silently
        // shorten the path.
        if (std::memchr(chars, '\0', length) != nullptr)
            return false;
        *out = HostTextUtf8FromAnsi(chars);
    } else if (stored == R0_TEXT_UTF16) {
        const char16_t* units = reinterpret_cast<const char16_t*>(chars);
        // The length counts bytes, two per UTF-16 unit: 10 bytes are 5 units.
        for (uint32_t i = 0; i < length / 2; ++i)
            if (units[i] == 0)
                return false;
        *out = HostTextUtf8FromWide(units);
    } else {
        return false;
    }
    if (encoding != nullptr)
        *encoding = stored;
    return true;
}

std::string R0LocNativeFromAnsi(const char* text) {
    return HostTextUtf8FromAnsi(text);
}

// On false, out may already hold the cut text, so callers must not use it.
bool R0LocStringFromNative(const std::string& native, uint32_t encoding, UtString* out) {
    // Converted in growable strings first, so that a fixed out buffer only
    // has to hold the final form.
    UtString text;
    UtStrSetText(text.Buffer(), native.c_str(), R0_TEXT_UTF8); // stored as UTF-16
    if (encoding == R0_TEXT_ANSI) {
        UtString ansi(text);
        // The 8-bit form is kept only if converting it back gives the same UTF-8. A Cyrillic
        // letter does not survive that trip, so such a path stays UTF-16.
        if (UtStrSetEncoding(ansi.Buffer(), R0_TEXT_ANSI) == R0_TEXT_ANSI &&
            HostTextUtf8FromAnsi(UtStrGetRawChars(ansi.Buffer(), nullptr)) == native)
            text = ansi;
    }
    UtStrCopy(out->Buffer(), text.Buffer());
    // A fixed buffer cuts what does not fit: refuse the cut path.
    std::string back;
    return R0LocNativeFromString(*out, &back) && back == native;
}

namespace {
bool IsSameOrInside(const std::string& path, const std::string& folder) {
    if (path == folder || path == "/")
        return true;
    // Requiring a separator after the prefix keeps "/data/ga" from counting as a parent of
    // "/data/game".
    return folder.size() > path.size() && folder.compare(0, path.size(), path) == 0 &&
           folder[path.size()] == '/';
}
} // namespace

bool R0LocIsLocationRoot(const std::string& native) {
    std::string full;
    // A path that cannot be made full is reported as a root, and so is any path compared with a
    // location folder that cannot.
    if (!HostPathMakeFull(native.c_str(), &full))
        return true;
    // The current directory moves about (the data records walk their folders
    // with it), so it is no root of its own.
    for (uint32_t index = 1; index < R0_LOC_STATIC_COUNT + R0_LOC_DYNAMIC_COUNT; ++index) {
        // Indexes 1 to 5 are the fixed ids and 6 to 9 the dynamic ones, so index 7 becomes
        // 0x20000001.
        uint32_t id = index < R0_LOC_STATIC_COUNT
                          ? 0x40000000 + index
                          : R0_LOC_DYNAMICPATH_ID + (index - R0_LOC_STATIC_COUNT);
        const R0Location* record = R0LocGet(id);
        if (record == nullptr)
            continue;
        for (const std::string& folder : record->folders) {
            std::string folderFull;
            if (!HostPathMakeFull(folder.c_str(), &folderFull) || IsSameOrInside(full, folderFull))
                return true;
        }
    }
    return false;
}

bool R0LocCreateFolder(const std::string& native, std::string* found) {
    std::string existing;
    if (HostPathFindCaseless(native.c_str(), &existing) &&
        HostPathGetKind(existing.c_str()) == HOST_PATH_DIRECTORY) {
        *found = existing;
        return true;
    }
    size_t cut = native.find_last_of('/');
    // This ends the recursion for a missing path without "/" or with one at its end; neither
    // leaves a name to create under a parent.
    if (cut == std::string::npos || cut + 1 == native.size())
        return false;
    std::string parent;
    if (cut == 0)
        parent = "/";
    else if (!R0LocCreateFolder(native.substr(0, cut), &parent))
        return false;
    // Building on the parent as found keeps its spelling: with only "/A" present, "/a/b/c" creates
    // "/A/b" and then "/A/b/c". Parents already made stay if a later step fails.
    std::string created = (parent == "/" ? "" : parent) + "/" + native.substr(cut + 1);
    // A failed create still counts as success if the directory is there now, for instance because
    // another process made it after the lookup.
    if (!HostDirCreate(created.c_str()) && HostPathGetKind(created.c_str()) != HOST_PATH_DIRECTORY)
        return false;
    *found = created;
    return true;
}
