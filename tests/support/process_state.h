// The process-wide state that tests of the start-up, the frame and the
// program change: TestResetProcessState puts it back the way a fresh test
// program has it, so a fixture need not list each service it restores.
#pragma once

// Shuts down what a failed or ended start-up leaves up (the sound system, the
// input devices, the graphics manager, the graphics services and the render device), then resets:
// the program path and frame limit, refused thread-local slots, the system settings and the
// message-box log, the configuration, the file locations, the system state and step observer, the
// trace sink, the application table, and the main thread's heap (heap 0).
void TestResetProcessState();

// A fixture member that resets the state when the test starts and again when
// it ends.
class ProcessStateScope {
  public:
    ProcessStateScope() { TestResetProcessState(); }
    ~ProcessStateScope() { TestResetProcessState(); }
    ProcessStateScope(const ProcessStateScope&) = delete;
    ProcessStateScope& operator=(const ProcessStateScope&) = delete;
};
