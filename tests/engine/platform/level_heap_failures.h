// Failure reports of a test kept out of the engine's level heaps.
//
// The program-wide new goes to the calling thread's current heap, so a
// failure reported while a level heap is current would be recorded by the
// test framework in that heap, and the level's reset would then free the
// record under the framework. While a guard lives, every report is copied to
// heap 0 and held; the guard hands them to the framework when it goes (a
// fixture member goes after its TearDown has reset the level heaps). The
// framework's per-thread records are made on heap 0 when the guard starts.
#pragma once

#include "engine/platform/r0_memory.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LevelHeapFailureGuard {
  public:
    LevelHeapFailureGuard() {
        // The framework makes its per-thread records (the trace stack, the
        // thread's reporter slot) on first use: make them now, on heap 0.
        const R0HeapIndex heap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(0);
        {
            SCOPED_TRACE("");
            ::testing::TestPartResultArray results;
            ::testing::ScopedFakeTestPartResultReporter thread(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results);
        }
        R0MemSetCurrentHeap(heap);
        reporter_.emplace(this, &unused_);
    }
    ~LevelHeapFailureGuard() { Release(); }
    LevelHeapFailureGuard(const LevelHeapFailureGuard&) = delete;
    LevelHeapFailureGuard& operator=(const LevelHeapFailureGuard&) = delete;

    // Puts the framework's own reporter back and reports what was held.
    void Release() {
        if (!reporter_)
            return;
        reporter_.reset();
        const R0HeapIndex heap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(0);
        for (const Report& r : held_)
            GTEST_MESSAGE_AT_(r.hasFile ? r.file.c_str() : nullptr, r.line, r.message.c_str(),
                              r.type);
        held_.clear();
        R0MemSetCurrentHeap(heap);
    }

  private:
    struct Report {
        ::testing::TestPartResult::Type type;
        bool hasFile;
        std::string file;
        int line;
        std::string message;
    };

    class Reporter : public ::testing::ScopedFakeTestPartResultReporter {
      public:
        Reporter(LevelHeapFailureGuard* guard, ::testing::TestPartResultArray* unused)
            : ScopedFakeTestPartResultReporter(INTERCEPT_ALL_THREADS, unused), guard_(guard) {}
        void ReportTestPartResult(const ::testing::TestPartResult& result) override {
            guard_->Hold(result);
        }

      private:
        LevelHeapFailureGuard* guard_;
    };

    void Hold(const ::testing::TestPartResult& result) {
        std::lock_guard<std::mutex> lock(mutex_);
        const R0HeapIndex heap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(0);
        held_.push_back({result.type(), result.file_name() != nullptr,
                         result.file_name() != nullptr ? result.file_name() : "",
                         result.line_number(), result.message()});
        R0MemSetCurrentHeap(heap);
    }

    std::mutex mutex_;
    std::vector<Report> held_;
    ::testing::TestPartResultArray unused_; // the base class's array, never filled
    std::optional<Reporter> reporter_;
};
