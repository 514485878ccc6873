/*
 * Drives one run of a program from the shell: it parses the options, points the fake host at a
 * program folder and a frame limit, hooks up the printing callbacks and enters WinMain. The
 * callbacks hold no state of their own; each prints what it is handed or what the resource and
 * event managers report at that moment. All of this is set through process-wide setters, so it has
 * to happen before WinMain, which reads it while running. After the summary the callbacks are
 * taken off again, so they don't outlast the run.
 */
#include "apps/r0_headless.h"

#include "engine/host/host_file.h"
#include "engine/host/host_linkage_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void PrintTrace(const char* text, void*) {
    std::fputs(text, stdout);
}

void PrintStep(const char* step, int32_t result, void*) {
    // A negative result prints one line and returns, since there are no archives to sum up. The
    // setting only selects the wording here; nothing in this callback stops the start-up.
    if (std::strcmp(step, "RsResourceManager::LoadGlobalResources") == 0 && result < 0) {
        if (R0ConfigHas(R0_CONFIG_REQUIRE_RESOURCES))
            std::printf(
                "step %-40s %d: the global archive \"%s\" is missing (RequireResources 1)\n", step,
                result, R0_GLOBAL_ARCHIVE);
        else
            std::printf("step %-40s %d: the global archive \"%s\" is missing; going on without it "
                        "(RequireResources 0)\n",
                        step, result, R0_GLOBAL_ARCHIVE);
        return;
    }
    std::printf("step %-40s %d\n", step, result);
    if (std::strcmp(step, "RsResourceManager::LoadGlobalResources") == 0) {
        // Asked for only once this step has succeeded. A level of 0xFFFF means none was found and
        // is printed as -1.
        const RsResourceSummary found = RsResourceManager::GetGlobalSummary();
        std::printf("     global archives: %u records kept (%u elements), %u on disk in %u open "
                    "files, %u raw, %u level records, start level %d, global level %d\n",
                    found.keptRecords, found.keptElements, found.diskRecords, found.openFiles,
                    found.rawRecords, found.levelRecords,
                    found.startLevel == 0xFFFF ? -1 : int(found.startLevel),
                    found.globalLevel == 0xFFFF ? -1 : int(found.globalLevel));
    }
}

// Every 60th frame (and the first): the engine clock and the frame rate.
void PrintFrame(uint32_t frames, void*) {
    // With the default limit of 300, the counts 1, 60, 120, 180, 240 and 300 get through: six
    // lines.
    if (frames != 1 && frames % 60 != 0)
        return;
    std::printf("frame %-6u clock %8u ms  frame time %3u ms  %6.1f fps\n", frames,
                EvEventManager::GetMilliseconds(), EvEventManager::GetMillisecondsDiff(),
                double(EvEventManager::GetFrameRate()));
}

// Accepts a whole decimal number from 1 to 100,000,000. "12x" fails because the parse stops before
// the end, and an overflowing number comes back as ULONG_MAX, which the upper bound refuses.
// *frames is written only on success, so the caller's default survives a bad value.
bool ParseFrames(const char* text, uint32_t* frames) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value == 0 || value > 100000000ul)
        return false;
    *frames = static_cast<uint32_t>(value);
    return true;
}
} // namespace

int32_t R0RunHeadless(int argc, char** argv, const char* programName,
                      const R0Application* application) {
    uint32_t frames = 300;
    std::string content;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "--frames" && i + 1 < argc && ParseFrames(argv[i + 1], &frames)) {
            // The condition has already parsed the value, so it is only stepped over. A missing or
            // bad value makes the condition false and ends in the usage branch.
            ++i;
        } else if (arg == "--content" && i + 1 < argc && argv[i + 1][0] != '\0') {
            content = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s --headless [--frames N] [--content DIR] [--trace]\n",
                         programName);
            return 2;
        }
    }
    if (!content.empty()) {
        if (HostPathGetKind(content.c_str()) != HOST_PATH_DIRECTORY) {
            std::fprintf(stderr, "%s: the content folder \"%s\" does not exist\n", programName,
                         content.c_str());
            return 2;
        }
        // "/data//" becomes "/data"; the size test keeps a plain "/" from becoming empty.
        while (content.size() > 1 && content.back() == '/')
            content.pop_back();
        // The path need not name an existing file: it makes the content folder count as the
        // program's folder.
        const std::string program = content + "/" + programName;
        HostProcessSetProgramPath(program.c_str());
    }
    HostProcessSetFrameLimit(frames);
    // The project's interconnect library sits in the program folder.
    std::string programPath;
    // Read back after --content has had its effect, so the library is taken from the content
    // folder when one was given.
    if (HostProcessGetProgramPath(&programPath) && programPath.rfind('/') != std::string::npos)
        HostLinkageInstall(programPath.substr(0, programPath.rfind('/')));
    if (trace)
        UtDebugSetSink(PrintTrace, nullptr);
    R0SystemSetStepObserver(PrintStep, nullptr);
    EngineSetFrameObserver(PrintFrame, nullptr);
    EngineSetApplication(application);

    std::printf("%s: headless, at most %u frames\n", programName, frames);
    const int32_t code = WinMain(1, 0, "", 1);
    // The boxes are logged during the run and printed here, so they come after all the step and
    // frame lines.
    for (const HostMessageBoxRecord& box : HostMessageBoxLog())
        std::printf("message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
    std::printf("%s: %u frames run, exit code %d\n", programName, HostProcessFramesCounted(), code);
    std::printf("%s: %u frames presented by the headless device\n", programName,
                HostRenderPresentCount());
    std::fflush(stdout);
    R0SystemSetStepObserver(nullptr, nullptr);
    EngineSetFrameObserver(nullptr, nullptr);
    UtDebugSetSink(nullptr, nullptr);
    return code;
}
