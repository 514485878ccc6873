// A temporary directory tree for file tests, removed with everything in it
// (links are removed, never followed) when the object goes.
#pragma once

#include <string>

class TempTree {
  public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Path() const { return m_root; }
    std::string At(const std::string& relative) const { return m_root + "/" + relative; }
    // Writes the file, creating its folders.
    void WriteFile(const std::string& relative, const std::string& content) const;
    std::string ReadFile(const std::string& relative) const; // empty when missing
    bool Exists(const std::string& relative) const;
    void MakeDir(const std::string& relative) const; // with its parents
    // A symbolic link at linkRelative to the tree's targetRelative.
    void Link(const std::string& targetRelative, const std::string& linkRelative) const;

  private:
    std::string m_root;
};

// Sets (or, with null, unsets) an environment variable for its lifetime.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name;
    std::string m_old;
    bool m_hadOld;
};
