/*
 * Lays out the program files in the temporary tree, points the environment and program path at
 * them, and only then initialises the locations and the file manager from that state.
 */
#include "tests/support/location_sandbox.h"

#include "engine/host/host_process_fake.h"
#include "engine/util/fl_dir.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

std::string NativeText(const UtString& text) {
    std::string out;
    return R0LocNativeFromString(text, &out) ? out : std::string();
}

LocationSandbox::LocationSandbox(const std::string& iniText) {
    m_tree.WriteFile("app/meadowtest", "");
    if (!iniText.empty()) {
        std::string text;
        for (char c : iniText)
            text += c == '@' ? m_tree.Path() : std::string(1, c);
        m_tree.WriteFile("app/meadowtest.ini", text);
    }
    m_env[0] = std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_tree.At("user").c_str());
    m_env[1] = std::make_unique<ScopedEnv>("MEADOW_COMMON_DATA", m_tree.At("common").c_str());
    m_env[2] = std::make_unique<ScopedEnv>("TMPDIR", m_tree.At("tmp").c_str());
    HostProcessSetProgramPath(m_tree.At("app/meadowtest").c_str());
    // The file manager is started only if the locations were filled; a failure of either leaves
    // Ready() false.
    m_ready = R0LocationsStaticInit() && FlFileManagerInit() == 0;
}

LocationSandbox::~LocationSandbox() {
    // Runs before the members are destroyed, so the tree and environment still exist here.
    R0LocationsReset();
    HostProcessSetProgramPath(nullptr);
}
