// Loading, level switching and the data library, each figure beside a
// baseline measured in the same run, with the ratio.
//   engine_bench [records] [runs] [figures]
// figures picks some of "load", "dict", "key" and "flat" (comma-separated;
// default all), so that one figure can be profiled alone.
// records (default 100,000) scales the archive: each record is an element
// form record of 12 elements of 124 bytes (about 1.6 KB a record, 159 MB
// for 100,000), kept in the level heap. Every figure is measured runs times
// (default 3) and the median printed.
//
//  - the archive load through RsResourceManager::LoadResourceFile (warm
//    cache) against a read loop of 128 KiB reads and against `cat`, with the
//    file layer's system calls and the page faults per record;
//  - the reset of the level heap that holds it, against the load;
//  - UtDict lookups by key id against std::unordered_map, 16 / 1,000 /
//    100,000 keys;
//  - the key id (CRC-32) of a 1 MiB buffer against zlib's crc32;
//  - a flat record round trip (write, convert, read) of a 2.6 MB record
//    against memcpy of its bytes.
#include "engine/host/host_file_fake.h"
#include "engine/host/host_memory_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/fl_dir.h"
#include "engine/util/r0_location.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_table.h"
#include "engine/util/ut_table_cell.h"
#include "tools/content/archive_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <zlib.h>

namespace {

// 12 x 124 gives 1488 payload bytes a record; the archive's own headers make up the rest of the
// 1.6 KB.
constexpr uint32_t kElements = 12;
constexpr uint32_t kElementBytes = 124;

// Seconds on a steady clock with an arbitrary start, so only differences between two calls mean
// anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes a copy, so the caller's figures keep their order. v must not be empty, which holds because
// main makes runs at least 1. An even count gives the upper middle: {1, 2, 3, 4} gives 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds of one call of f, median of runs.
double Time(int runs, const std::function<void()>& f) {
    std::vector<double> t;
    // There is no warm-up call, and f runs exactly runs times; FlatFigures relies on this to
    // collect one set of phase times per run.
    for (int i = 0; i < runs; ++i) {
        const double start = Now();
        f();
        t.push_back(Now() - start);
    }
    return Median(t);
}

// Results of the timed loops are stored here. The volatile write counts as an effect, so the
// compiler cannot drop the work that led to it.
volatile uint64_t g_sink = 0;

// A temporary program folder with its data folders, and the locations on it.
struct Sandbox {
    // Empty until the folder exists, which is how the destructor knows whether there is anything
    // to remove.
    std::string root;
    // Builds the folder tree first, then points the environment and the program path at it, and
    // initialises the locations and the file manager last, so that they start from the new
    // settings. False at the first step that fails.
    bool Make() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/engine_bench.XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr)
            return false;
        // Set before the subfolders are made, so a failure further down still gets the folder
        // removed.
        root = name.data();
        for (const char* sub : {"/app", "/user", "/common", "/tmp"})
            if (mkdir((root + sub).c_str(), 0755) != 0)
                return false;
        const std::string program = root + "/app/enginebench";
        const int fd = open(program.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0)
            return false;
        close(fd);
        setenv("XDG_DATA_HOME", (root + "/user").c_str(), 1);
        setenv("MEADOW_COMMON_DATA", (root + "/common").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        HostProcessSetProgramPath(program.c_str());
        return R0LocationsStaticInit() && FlFileManagerInit() == 0;
    }
    // Runs on every return from main once the box is declared, the early error returns included.
    // The empty check keeps the command from running without a path when mkdtemp failed.
    ~Sandbox() {
        if (!root.empty())
            std::system(("rm -rf '" + root + "'").c_str());
    }
};

// throughput: the figures are rates (higher is better), else times.
void Ratio(const char* what, double figure, const char* unit, double baseline,
           const char* baselineName, bool throughput) {
    // Both forms are above 1 when the figure is worse than the baseline: 500 MB/s against 1000
    // gives 2.00, and 30 ns against 20 ns gives 1.50.
    const double ratio = throughput ? baseline / figure : figure / baseline;
    std::printf("  %-44s %10.2f %-6s | %-28s %10.2f %-6s | %6.2fx slower\n", what, figure, unit,
                baselineName, baseline, unit, ratio);
}

// ---- Archive load and level heap reset ----

bool WriteArchive(const std::string& path, uint32_t records) {
    ArchiveWriter archive;
    // Reserved up front so the buffer need not grow through many copies. The product is taken in
    // size_t because it would pass 32 bits from 2,684,355 records on.
    archive.Bytes().reserve(size_t(records) * 1600 + 64);
    archive.BeginCat();
    std::vector<ArchiveElement> elements;
    for (uint32_t e = 0; e < kElements; ++e) {
        ArchiveBytes element;
        // The first four bytes hold the element's index and the other 120 are zero. All records
        // share these elements and differ only in their number r.
        element.U32(e).Zeros(kElementBytes - 4);
        elements.push_back(element);
    }
    for (uint32_t r = 0; r < records; ++r)
        archive.FormRecord("MkFm", ArchiveVersion(1, 0), 0, r, elements);
    archive.EndChunk();
    return archive.Save(path);
}

// Times the reads alone, without the open and the close. Returns 0 when the file cannot be opened.
double ReadLoop(const std::string& path) {
    std::vector<char> buffer(128 * 1024);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    const double start = Now();
    uint64_t total = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
        total += uint64_t(n);
    const double seconds = Now() - start;
    close(fd);
    g_sink = g_sink + total;
    return seconds;
}

// Adds the major faults as well. The count runs from the start of the process, so callers take the
// difference of two calls.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Writes the archive once, then has each run measure both baselines, the load and the reset in
// turn, so a slow spell of the machine touches all of them and not just one. A false return ends
// the program with an error.
bool LoadFigures(const Sandbox& box, uint32_t records, int runs) {
    const std::string path = box.root + "/app/bench.qvr";
    if (!WriteArchive(path, records)) {
        std::fprintf(stderr, "engine_bench: cannot write the archive\n");
        return false;
    }
    struct stat info {};
    stat(path.c_str(), &info);
    const double megabytes = double(info.st_size) / 1e6;
    ReadLoop(path); // warm the cache

    std::vector<double> loads, resets, reads, cats, calls, faults, regions, unmaps;
    for (int run = 0; run < runs; ++run) {
        reads.push_back(ReadLoop(path));
        // This time includes starting a shell and cat itself, which weighs more the smaller the
        // archive is.
        const double catStart = Now();
        if (std::system(("cat '" + path + "' > /dev/null").c_str()) != 0)
            return false;
        cats.push_back(Now() - catStart);

        // Both counters are running totals. They are read before the clock starts and again after
        // it stops, so reading them is not part of the load time.
        const uint64_t callsBefore = HostFileSystemCallCount();
        const long faultsBefore = MinorFaults();
        const double start = Now();
        const int32_t result = RsResourceManager::LoadResourceFile("bench.qvr");
        loads.push_back(Now() - start);
        calls.push_back(double(HostFileSystemCallCount() - callsBefore));
        faults.push_back(double(MinorFaults() - faultsBefore));
        if (result < 0) {
            std::fprintf(stderr, "engine_bench: the load failed (%d)\n", int(result));
            return false;
        }
        // Read while heap 2, the level heap chosen in main, still holds the archive; after the
        // reset the figure would no longer describe the load.
        regions.push_back(double(R0MemGetHeapStats(2).regions));
        // The slot lets go of its records before the heap beneath them is reset. Only the heap
        // reset is timed. Each run clears up this way so that the next load does not pile onto the
        // last.
        RsResourceManager::ResetLevelSlot(RsResourceManager::LoadingSlotIndex(), RS_NO_LEVEL);
        const uint64_t unmappedBefore = HostMemoryGetStats().unmappedBatches;
        const double resetStart = Now();
        R0MemHeapReset(2);
        resets.push_back(Now() - resetStart);
        unmaps.push_back(double(HostMemoryGetStats().unmappedBatches - unmappedBefore));
    }
    const double load = Median(loads);
    std::printf("archive: %u records, %u elements, %.1f MB\n", records, records * kElements,
                megabytes);
    Ratio("load (MB/s)", megabytes / load, "MB/s", megabytes / Median(reads), "128 KiB read loop",
          true);
    Ratio("load (MB/s)", megabytes / load, "MB/s", megabytes / Median(cats), "cat > /dev/null",
          true);
    // The divisor is kept at 1 or more, so a load that counted no calls does not divide by zero.
    std::printf("  load: %.1f us a record, %.3f file system calls a record (%.2f KiB of archive a "
                "call), %.2f page faults a record\n",
                load / records * 1e6, Median(calls) / records,
                double(info.st_size) / 1024.0 / std::max(1.0, Median(calls)),
                Median(faults) / records);
    const double reset = Median(resets);
    // A region counts as 64 KiB here: 160 regions released in 10 unmaps print as 1024 KiB a unmap.
    std::printf("  level heap reset: %.2f ms for %.0f regions (%.0f unmaps, %.0f KiB a unmap), "
                "%.1f %% of the load time (%.2f ms)\n",
                reset * 1e3, Median(regions), Median(unmaps),
                Median(regions) * 64.0 / std::max(1.0, Median(unmaps)), reset / load * 100,
                load * 1e3);
    return true;
}

// ---- UtDict lookups ----

void DictFigures(int runs) {
    for (uint32_t keys : {16u, 1000u, 100000u}) {
        std::vector<UtKeyId> ids;
        UtDict dict;
        std::unordered_map<uint32_t, UtVariant> map;
        // Both containers get the same ids and values, so the two timed loops do the same lookups
        // and reach the same sums.
        for (uint32_t i = 0; i < keys; ++i) {
            const std::string name = "key_" + std::to_string(i);
            const UtKeyId id = UtDictKeyFromName(name.c_str());
            ids.push_back(id);
            dict[id] = UtVariant(i);
            map[id] = UtVariant(i);
        }
        // Seeded with the key count, so every start of the program probes the same sequence.
        std::mt19937 random(keys);
        // The number of probes is 1,048,576 whatever the key count, which keeps the sizes
        // comparable. Each probe is drawn from the stored ids, so every lookup hits and the loops
        // below can use the iterator without testing for the end.
        std::vector<UtKeyId> probes(1u << 20);
        for (UtKeyId& p : probes)
            p = ids[random() % ids.size()];
        // The const reference selects the const Find, so the timed loop cannot add entries, as
        // operator[] did while filling.
        const UtDict& constDict = dict;
        const double d = Time(runs, [&] {
            uint64_t sum = 0;
            for (UtKeyId p : probes) {
                auto it = constDict.Find(p);
                sum += it->second.GetU32Const();
            }
            // Stored once per pass, outside the inner loop, so the volatile write does not weigh
            // on each lookup.
            g_sink = g_sink + sum;
        });
        const double m = Time(runs, [&] {
            uint64_t sum = 0;
            for (UtKeyId p : probes) {
                auto it = map.find(p);
                sum += it->second.GetU32Const();
            }
            g_sink = g_sink + sum;
        });
        char what[64];
        std::snprintf(what, sizeof what, "UtDict lookup, %u keys (ns)", keys);
        // Seconds per pass become nanoseconds per lookup: a pass of 0.02 s is about 19.07 ns.
        Ratio(what, d / probes.size() * 1e9, "ns", m / probes.size() * 1e9, "std::unordered_map",
              false);
    }
}

// ---- Key ids ----

void KeyFigures(int runs) {
    std::vector<uint8_t> buffer(1u << 20);
    std::mt19937 random(7);
    for (uint8_t& b : buffer)
        b = uint8_t(random());
    // Checked once before timing. A difference is printed, but the speeds are still measured and
    // the exit code does not change.
    const uint32_t ours = UtCrc32(buffer.data(), uint32_t(buffer.size()));
    const uint32_t theirs = uint32_t(crc32(0, buffer.data(), uInt(buffer.size())));
    if (ours != theirs)
        std::printf("  key ids DIFFER from zlib: %08x against %08x\n", ours, theirs);
    // 64 passes over the buffer make 67.1 MB per timed call, long enough to measure; a call of
    // 0.05 s comes out at about 1342 MB/s.
    constexpr int kRepeat = 64;
    const double u = Time(runs, [&] {
        for (int i = 0; i < kRepeat; ++i)
            g_sink = g_sink + UtCrc32(buffer.data(), uint32_t(buffer.size()));
    });
    const double z = Time(runs, [&] {
        for (int i = 0; i < kRepeat; ++i)
            g_sink = g_sink + crc32(0, buffer.data(), uInt(buffer.size()));
    });
    const double mb = double(buffer.size()) * kRepeat / 1e6;
    Ratio("key id of a 1 MiB buffer (MB/s)", mb / u, "MB/s", mb / z, "zlib crc32", true);
}

// ---- Flat records ----

void FlatFigures(int runs) {
    UtDict dict;
    // The table lives inside the dict, so filling it through this reference fills the record that
    // is written later.
    UtTable& table = dict[UtDictKeyFromName("table")].GetUtTable();
    UtTableAddColumnU32(&table, 1);
    UtTableAddColumnF32(&table, 2);
    UtTableAddColumnVector(&table, 3);
    constexpr uint32_t kRows = 100000;
    if (table.SetRowCount(kRows) != 0)
        return;
    // GetColumn takes the position in order of adding, not the number given to the add call.
    // Nothing checks these casts, so a change to the order or type of the columns above must be
    // repeated here.
    auto& u = static_cast<UtTable::TypedArray<uint32_t>*>(table.GetColumn(0))->Elements();
    auto& f = static_cast<UtTable::TypedArray<float>*>(table.GetColumn(1))->Elements();
    auto& v = static_cast<UtTable::TypedArray<MpVector3D>*>(table.GetColumn(2))->Elements();
    for (uint32_t i = 0; i < kRows; ++i) {
        u[i] = i * 7;
        f[i] = float(i) * 0.5f;
        v[i] = MpVector3D(float(i), 1, 2);
    }
    // The further keys go in after the rows are filled; the references into the table are not used
    // again once the dict grows.
    for (uint32_t i = 0; i < 20000; ++i) {
        const std::string name = "field_" + std::to_string(i);
        dict[UtDictKeyFromName(name.c_str())] = UtVariant(i);
    }
    for (uint32_t i = 0; i < 2000; ++i) {
        const std::string name = "text_" + std::to_string(i);
        // The letter repeats every 26 texts: text_27 is a hundred times 'b'.
        const std::string chars(100, char('a' + i % 26));
        const UtString text(chars.c_str());
        dict[UtDictKeyFromName(name.c_str())] = UtVariant(text);
    }
    uint32_t size = 0;
    // A trial write, done to learn the size for the memcpy buffers and to find out before timing
    // whether the dict can be written at all. The caller owns the block and frees it.
    void* probe = RsDictResCreate(dict, &g_UtEndianNToB, &size);
    if (probe == nullptr) {
        std::printf("  flat record: cannot be written\n");
        return;
    }
    R0MemFree(probe);
    // Filling both buffers touches their pages here, so the first timed copy does not pay for the
    // page faults.
    std::vector<uint8_t> from(size, 1), to(size);
    // Each phase timed on its own too, to show where the round trip goes.
    std::vector<double> writes, converts, reads, frees;
    const double trip = Time(runs, [&] {
        const double t0 = Now();
        uint32_t length = 0;
        void* record = RsDictResCreate(dict, &g_UtEndianNToB, &length);
        const double t1 = Now();
        // A failed write skips the conversion, and either failure skips the read below, so one
        // message covers all three steps. The same block is converted and then read.
        const bool converted = record != nullptr && RsDictResConvert(record, length, nullptr) == 0;
        const double t2 = Now();
        {
            UtDict back;
            if (!converted || RsDictResLoad(record, length, &back) != 0)
                std::printf("  flat record: the round trip failed\n");
            g_sink = g_sink + back.GetCount();
            // Taken while back still exists. Its destruction at the end of the block therefore
            // counts as freeing, not reading.
            const double t3 = Now();
            reads.push_back(t3 - t2);
        }
        R0MemFree(record);
        const double t4 = Now();
        writes.push_back(t1 - t0);
        converts.push_back(t2 - t1);
        // t3 is out of scope, but the read time just stored is t3 - t2, so this equals t4 - t3:
        // with t2, t3 and t4 at 10, 14 and 15 ms it gives 1 ms.
        frees.push_back(t4 - t2 - reads.back());
    });
    constexpr int kCopies = 16;
    // One copy is short for the clock, so 16 are timed together and the result is divided by 16.
    const double copy = Time(runs,
                             [&] {
                                 for (int i = 0; i < kCopies; ++i) {
                                     std::memcpy(to.data(), from.data(), size);
                                     // Reading a byte of each copy gives its result a use, so the
                                     // repeated copies are not optimised away.
                                     g_sink = g_sink + to[i];
                                 }
                             }) /
                        kCopies;
    const double mb = double(size) / 1e6;
    char what[64];
    std::snprintf(what, sizeof what, "flat record round trip, %.1f MB (MB/s)", mb);
    Ratio(what, mb / trip, "MB/s", mb / copy, "memcpy", true);
    // Each phase has its own median, possibly from different runs, so the four need not add up to
    // the round trip's time.
    std::printf("  round trip: write %.2f ms, convert %.2f ms, read %.2f ms, free %.2f ms; "
                "memcpy %.3f ms\n",
                Median(writes) * 1e3, Median(converts) * 1e3, Median(reads) * 1e3,
                Median(frees) * 1e3, copy * 1e3);
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and becomes 1, not the default; the default applies
    // only when the argument is left out.
    const uint32_t records = argc > 1 ? uint32_t(std::max(1, std::atoi(argv[1]))) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // Commas around the list let a name match only as a whole item: "dict,key" becomes
    // ",dict,key,", which contains ",key,". A blank after a comma prevents the match, and an
    // unknown name selects nothing.
    const std::string figures =
        argc > 3 ? "," + std::string(argv[3]) + "," : ",load,dict,key,flat,";
    const auto wanted = [&](const char* name) {
        return figures.find("," + std::string(name) + ",") != std::string::npos;
    };

    // Declared before the resource manager starts, so the folder and the locations are there for
    // it and the removal comes last, when main returns.
    Sandbox box;
    if (!box.Make()) {
        std::fprintf(stderr, "engine_bench: no temporary folder\n");
        return 1;
    }
    LevelTableEntry levels[1] = {{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};
    if (RsResourceManager::Init(levels, 1, 0) != 0) {
        std::fprintf(stderr, "engine_bench: the resource manager did not start\n");
        return 1;
    }
    // The second number is the level heap that LoadFigures inspects and resets as heap 2; the two
    // places must agree.
    RsResourceManager::SetLevelHeaps(1, 2);
    std::printf("engine_bench: median of %d runs\n", runs);
    if (wanted("load") && !LoadFigures(box, records, runs))
        return 1;
    if (wanted("dict"))
        DictFigures(runs);
    if (wanted("key"))
        KeyFigures(runs);
    if (wanted("flat"))
        FlatFigures(runs);
    // Done while the temporary folder still exists; the box removes it only after this.
    RsResourceManager::Reset();
    return 0;
}
