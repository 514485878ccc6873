// Ini files, read and written through the file service. A write builds the
// whole new text and hands it to HostFileWriteReplacing, so the file on
// disk is the old one or the new one, never a mix.
#include "engine/host/host_ini_fake.h"

#include "engine/host/host_file.h"
#include "engine/host/host_result.h"
#include "engine/host/host_text.h"

#include <mutex>

namespace {
// Each request function holds this lock from its log entry to the end of its file work, so the
// load, edit and save of one write cannot interleave with another request made through these
// functions.
std::mutex g_mutex;
HostVector<HostIniRequest> g_log; // C-library memory: reads come with a level heap current
bool g_failReads = false;
bool g_failWrites = false;

// A null argument counts as an empty string, here and in W. For a write that means a null key is
// refused as empty, while a null value writes "key=".
std::string A(const char* s) {
    return s ? s : "";
}
std::u16string W(const char16_t* s) {
    return s ? s : u"";
}

std::u16string WideOf(const std::string& text) {
    // The first call has no output buffer and gives the length; the second fills a string of
    // exactly that length. NarrowOf works the same way.
    uint32_t n = HostTextToWide(HOST_CP_ANSI, text.data(), uint32_t(text.size()), nullptr, 0);
    std::u16string out(n, u'\0');
    HostTextToWide(HOST_CP_ANSI, text.data(), uint32_t(text.size()), out.data(), n);
    return out;
}

std::string NarrowOf(uint32_t codePage, const std::u16string& text) {
    uint32_t n = HostTextFromWide(codePage, text.data(), uint32_t(text.size()), nullptr, 0);
    std::string out(n, '\0');
    HostTextFromWide(codePage, text.data(), uint32_t(text.size()), out.data(), n);
    return out;
}

std::string Utf8Of(const std::u16string& text) {
    return NarrowOf(HOST_CP_UTF8, text);
}

// A file as lines of UTF-16 text.
struct IniText {
    bool wide = false;
    std::vector<std::u16string> lines;
};

// False when the file is missing or cannot be read.
bool LoadFile(const std::string& path, IniText* text) {
    HostFileHandle file = HostFileOpen(path.c_str(), HOST_FILE_READ);
    if (file == HOST_FILE_INVALID)
        return false;
    std::string bytes;
    char buffer[4096];
    int64_t n;
    // The loop ends on 0 at the end of the file and on a negative count on an error. The count
    // outlives the loop so that the file is closed in both cases before the error is reported.
    while ((n = HostFileRead(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size_t(n));
    HostFileClose(file);
    if (n < 0)
        return false;
    std::u16string all;
    // Without these two bytes the text is decoded as ANSI and the flag stays false. SaveFile goes
    // by the flag, which is how a write keeps the encoding it found.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text->wide = true;
        // Units are stored low byte first: 41 00 gives 0x0041. The bound on i + 1 drops an odd
        // byte at the end instead of reading past it.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            all += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8);
    } else {
        all = WideOf(bytes);
    }
    size_t start = 0;
    // A line break at the very end adds no empty line: "a\nb\n" gives "a" and "b", because start
    // then equals the size. Without that last break, end is the size and start passes it, which
    // also ends the loop.
    while (start < all.size()) {
        size_t end = all.find(u'\n', start);
        if (end == std::u16string::npos)
            end = all.size();
        std::u16string line = all.substr(start, end - start);
        // Lines may end in CR LF or in LF alone. SaveFile ends each line with CR LF, so a write
        // converts a file that had plain LF.
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        text->lines.push_back(line);
        start = end + 1;
    }
    return true;
}

bool SaveFile(const std::string& path, const IniText& text) {
    std::u16string all;
    for (const std::u16string& line : text.lines)
        all += line + u"\r\n";
    std::string bytes;
    if (text.wide) {
        bytes = "\xFF\xFE";
        for (char16_t u : all) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
    } else {
        bytes = NarrowOf(HOST_CP_ANSI, all);
    }
    return HostFileWriteReplacing(path.c_str(), bytes.data(), bytes.size());
}

std::u16string Trimmed(const std::u16string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.substr(b, e - b);
}

// Folds A to Z and the accented capitals 0xC0 to 0xDE, whose small letters lie 0x20 higher: 0xC9
// becomes 0xE9. 0xD7 is the multiplication sign and has no small form. Characters beyond these
// ranges must match exactly.
char16_t Folded(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    return c;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i]) != Folded(b[i]))
            return false;
    return true;
}

// One parsed line: a section header, an entry or neither.
struct IniLine {
    enum Kind { Other, Section, Entry } kind = Other;
    std::u16string name, value;
};

// A line is read up to a NUL, as every request (a C string) is: a section
// listed by HostIniSections can then be asked for by its name.
IniLine Parse(const std::u16string& raw) {
    IniLine out;
    std::u16string line = Trimmed(raw.substr(0, raw.find(u'\0')));
    if (line.empty() || line[0] == u';')
        return out;
    if (line[0] == u'[') {
        // For "[Game] x" the bracket is at 5, so 4 characters from index 1 give "Game" and the
        // rest is ignored. Without a closing bracket the name runs to the end of the line.
        size_t close = line.find(u']');
        out.kind = IniLine::Section;
        out.name = Trimmed(line.substr(1, close == std::u16string::npos ? close : close - 1));
        return out;
    }
    // The first "=" splits the line: "a=b=c" is key "a" with value "b=c". Write can therefore
    // allow "=" in a value but not in a key.
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos)
        return out;
    out.kind = IniLine::Entry;
    out.name = Trimmed(line.substr(0, eq));
    out.value = Trimmed(line.substr(eq + 1));
    return out;
}

// Index of the header line of the section, or -1.
constexpr ptrdiff_t kNoSection = -1;

// The first header with the name wins. Entries under a later header of the same name are reached
// by neither Read nor Write, though Sections lists that header too.
ptrdiff_t FindSection(const IniText& text, const std::u16string& section) {
    for (size_t i = 0; i < text.lines.size(); ++i) {
        IniLine line = Parse(text.lines[i]);
        if (line.kind == IniLine::Section && SameName(line.name, section))
            return static_cast<ptrdiff_t>(i);
    }
    return kNoSection;
}

void Log(char kind, bool wide, const std::string& path, const std::string& section,
         const std::string& key) {
    // Names arrive here as the caller gave them, before Read or Write trims them.
    g_log.push_back({kind, wide, HostString(path), HostString(section), HostString(key)});
}

// Section and key names of requests are trimmed as the names of the file
// are: "[Game ]" and "[Game]" are one section, for reads and writes alike.
int32_t Read(const std::string& path, const std::u16string& rawSection,
             const std::u16string& rawKey, std::u16string* value) {
    if (g_failReads)
        return HOST_FAILED;
    const std::u16string section = Trimmed(rawSection), key = Trimmed(rawKey);
    IniText text;
    if (!LoadFile(path, &text))
        return 0;
    ptrdiff_t at = FindSection(text, section);
    if (at < 0)
        return 0;
    // The search ends at the next header. The first entry with the key decides, even when it is
    // empty: "k=" followed by "k=1" counts as absent.
    for (size_t i = static_cast<size_t>(at) + 1; i < text.lines.size(); ++i) {
        IniLine line = Parse(text.lines[i]);
        if (line.kind == IniLine::Section)
            break;
        if (line.kind == IniLine::Entry && SameName(line.name, key)) {
            if (line.value.empty())
                return 0;
            *value = line.value;
            return 1;
        }
    }
    return 0;
}

// A name or value that would read back as other lines, another entry or
// another section.
bool Unsafe(const std::u16string& text, const char16_t* forbidden) {
    return text.find_first_of(forbidden) != std::u16string::npos;
}

int32_t Write(const std::string& path, const std::u16string& rawSection,
              const std::u16string& rawKey, const std::u16string& value) {
    // Trimming comes before the checks, so a key such as " ;x" is judged by its first real
    // character and refused, since its line would read back as a comment.
    const std::u16string section = Trimmed(rawSection), key = Trimmed(rawKey);
    // A value is read back trimmed: one with blanks at either end would not
    // read back as written.
    if (g_failWrites || Unsafe(section, u"\r\n]") || Unsafe(key, u"\r\n=") ||
        Unsafe(value, u"\r\n") || Trimmed(value) != value || key.empty() || key[0] == u';' ||
        key[0] == u'[')
        return HOST_FAILED;
    IniText text;
    LoadFile(path, &text);
    const std::u16string entry = key + u"=" + value;
    ptrdiff_t at = FindSection(text, section);
    if (at < 0) {
        text.lines.push_back(u"[" + section + u"]");
        text.lines.push_back(entry);
        return SaveFile(path, text) ? 0 : -1;
    }
    // The new entry goes after the last line of the section that is not blank. With "[A]", "x=1",
    // "" and "[B]", insertAt starts at 1, moves to 2 after "x=1" and stays there over the blank
    // line, so the gap before "[B]" is kept.
    size_t insertAt = static_cast<size_t>(at) + 1;
    for (size_t i = insertAt; i < text.lines.size(); ++i) {
        IniLine line = Parse(text.lines[i]);
        if (line.kind == IniLine::Section)
            break;
        if (line.kind == IniLine::Entry && SameName(line.name, key)) {
            // The whole line is replaced, so the key takes the spelling of the request and blanks
            // around "=" are lost.
            text.lines[i] = entry;
            return SaveFile(path, text) ? 0 : -1;
        }
        if (!Trimmed(text.lines[i]).empty())
            insertAt = i + 1;
    }
    text.lines.insert(text.lines.begin() + static_cast<ptrdiff_t>(insertAt), entry);
    return SaveFile(path, text) ? 0 : -1;
}

int32_t Sections(const std::string& path, std::vector<std::u16string>* names) {
    if (g_failReads)
        return HOST_FAILED;
    IniText text;
    if (!LoadFile(path, &text))
        return 0;
    // Names are appended to the caller's list, which is not cleared first; a header that occurs
    // twice gives its name twice.
    for (const std::u16string& raw : text.lines) {
        IniLine line = Parse(raw);
        if (line.kind == IniLine::Section)
            names->push_back(line.name);
    }
    return 0;
}

} // namespace

int32_t HostIniReadA(const char* path, const char* section, const char* key, std::string* value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Logging comes before the work, so a request that then fails or finds nothing is in the log
    // as well.
    Log('r', false, A(path), HostTextUtf8FromAnsi(section), HostTextUtf8FromAnsi(key));
    std::u16string found;
    int32_t result = Read(A(path), WideOf(A(section)), WideOf(A(key)), &found);
    // The caller's string is touched on 1 alone; found takes the UTF-16 text first because Read
    // works in that form.
    if (result == 1)
        *value = NarrowOf(HOST_CP_ANSI, found);
    return result;
}

int32_t HostIniReadW(const char16_t* path, const char16_t* section, const char16_t* key,
                     std::u16string* value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Log('r', true, Utf8Of(W(path)), Utf8Of(W(section)), Utf8Of(W(key)));
    // The file service takes narrow paths, so the path is passed on in UTF-8, while the names go
    // through unconverted.
    return Read(Utf8Of(W(path)), W(section), W(key), value);
}

int32_t HostIniWriteA(const char* path, const char* section, const char* key, const char* value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Log('w', false, A(path), HostTextUtf8FromAnsi(section), HostTextUtf8FromAnsi(key));
    return Write(A(path), WideOf(A(section)), WideOf(A(key)), WideOf(A(value)));
}

int32_t HostIniWriteW(const char16_t* path, const char16_t* section, const char16_t* key,
                      const char16_t* value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Log('w', true, Utf8Of(W(path)), Utf8Of(W(section)), Utf8Of(W(key)));
    return Write(Utf8Of(W(path)), W(section), W(key), W(value));
}

int32_t HostIniSectionsA(const char* path, std::vector<std::string>* names) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Log('s', false, A(path), "", "");
    std::vector<std::u16string> wide;
    int32_t result = Sections(A(path), &wide);
    for (const std::u16string& name : wide)
        names->push_back(NarrowOf(HOST_CP_ANSI, name));
    return result;
}

int32_t HostIniSectionsW(const char16_t* path, std::vector<std::u16string>* names) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Log('s', true, Utf8Of(W(path)), "", "");
    return Sections(Utf8Of(W(path)), names);
}

// This is the live log, not a copy. A later request may move its elements and HostIniClearLog
// removes them, so a pointer to an entry should not be kept across either.
const HostVector<HostIniRequest>& HostIniLog() {
    return g_log;
}

void HostIniClearLog() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.clear();
}

void HostIniSetFailures(bool failReads, bool failWrites) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Both flags are replaced on each call and stay until the next one; passing false twice ends
    // the failures.
    g_failReads = failReads;
    g_failWrites = failWrites;
}
