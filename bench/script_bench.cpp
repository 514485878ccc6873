// Runs the benchmark script on a machine and reports its time and the
// instructions per second.
//   script_bench [rounds] [image]
// The image defaults to the fixture bench.amx; rounds to 2000. The script
// calls the engine natives UtGetDictKey, UtDictGetS32, UtDictSetS32 and
// this; they are served here by a small keyed store.
#include "engine/host/host_script_machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_keys;
std::map<int32_t, int32_t> g_values;

int32_t GetDictKey(HostScriptMachine* m, const int32_t* p) {
    char name[64];
    HostScriptGetString(m, p[1], name, sizeof(name));
    for (size_t i = 0; i < g_keys.size(); ++i) {
        if (g_keys[i] == name) {
            return static_cast<int32_t>(i) + 1;
        }
    }
    g_keys.push_back(name);
    return static_cast<int32_t>(g_keys.size());
}

int32_t SetS32(HostScriptMachine*, const int32_t* p) {
    g_values[p[2]] = p[3];
    return 0;
}

int32_t GetS32(HostScriptMachine*, const int32_t* p) {
    auto it = g_values.find(p[2]);
    return it == g_values.end() ? 0 : it->second;
}

int32_t Ignore(HostScriptMachine*, const int32_t*) {
    return 0;
}

int32_t This(HostScriptMachine*, const int32_t*) {
    return 1;
}

const HostScriptNativeInfo kNatives[] = {
    {"UtGetDictKey", GetDictKey},
    {"UtDictSetS32", SetS32},
    {"UtDictGetS32", GetS32},
    {"UtDictSetF32", Ignore},
    {"UtDictSetString", Ignore},
    {"UtDictHasKey", Ignore},
    {"this", This},
    {nullptr, nullptr},
};

} // namespace

int main(int argc, char** argv) {
    int32_t rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::string path = argc > 2 ? argv[2] : std::string(MEADOW_FIXTURES_DIR) + "/scripts/bench.amx";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (image.size() < HOST_SCRIPT_HEADER_SIZE) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    HostScriptHeader header;
    std::memcpy(&header, image.data(), sizeof(header));
    uint32_t blockSize = std::max<uint32_t>(static_cast<uint32_t>(std::max(header.stp, 0)),
                                            static_cast<uint32_t>(image.size()));
    std::vector<uint32_t> block((blockSize + 3) / 4, 0);
    std::memcpy(block.data(), image.data(), image.size());

    HostScriptMachine machine{};
    int32_t error = HostScriptInit(&machine, block.data(), blockSize);
    if (error == 0) {
        HostScriptRegisterCoreNatives(&machine);
        HostScriptRegisterFloatNatives(&machine);
        HostScriptRegisterStringNatives(&machine);
        error = HostScriptRegister(&machine, kNatives, -1);
    }
    int32_t index = 0;
    if (error == 0) {
        error = HostScriptFindPublic(&machine, "Bench", &index);
    }
    if (error != 0) {
        std::fprintf(stderr, "set-up failed: %d\n", error);
        return 1;
    }
    g_keys.push_back("rounds");
    g_values[static_cast<int32_t>(g_keys.size())] = rounds;

    int32_t result = 0;
    auto start = std::chrono::steady_clock::now();
    error = HostScriptExec(&machine, &result, index);
    auto end = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(end - start).count();
    double perSecond = seconds > 0 ? static_cast<double>(machine.instructions) / seconds : 0;
    std::printf("bench: rounds=%d exec=%d ret=%d\n", rounds, error, result);
    std::printf("time %.3f s, %llu instructions, %.1f million instructions/s\n", seconds,
                static_cast<unsigned long long>(machine.instructions), perSecond / 1e6);
    HostScriptRelease(&machine);
    return error == 0 ? 0 : 1;
}
