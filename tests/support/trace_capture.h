// Collects the engine's trace output while in scope.
#pragma once

#include <string>
#include <vector>

// Captures do not nest: the destructor sets a null sink, not an earlier one. Copying is barred
// because the sink holds this object's address.
class TraceCapture {
  public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }

  private:
    static void Sink(const char* text, void* user);
    std::vector<std::string> lines_;
};
