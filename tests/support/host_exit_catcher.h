// Catches the host's process exit in a test: the hook throws, the test sees
// the code. Use only around engine calls that end the process on a fatal path.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// Runs body; returns the exit code when it asked the host to end the process,
// or nullopt when it returned normally.
std::optional<int32_t> CatchHostExit(const std::function<void()>& body);
