// File locations on a temporary tree: a program folder "app" holding the
// program file "meadowtest" and its ini file, and the data folders "common",
// "user" and "tmp", reached through the environment. The locations and the
// file manager are set up from them; everything is undone afterwards.
#pragma once

#include "tests/support/temp_tree.h"

#include <memory>
#include <string>

class UtString;

// The text of an engine string as UTF-8 (empty when it cannot be had).
std::string NativeText(const UtString& text);

class LocationSandbox {
  public:
    // iniText: the content of the program's ini file (none when empty), each
    // "@" standing for the tree's root.
    explicit LocationSandbox(const std::string& iniText = std::string());
    ~LocationSandbox();
    LocationSandbox(const LocationSandbox&) = delete;
    LocationSandbox& operator=(const LocationSandbox&) = delete;

    TempTree& Tree() { return m_tree; }
    std::string App() const { return m_tree.At("app"); }
    bool Ready() const { return m_ready; } // the locations were filled

  private:
    TempTree m_tree;
    std::unique_ptr<ScopedEnv> m_env[3];
    bool m_ready;
};
