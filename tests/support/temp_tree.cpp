/*
 * Gives a test its own directory and puts environment variables back afterwards. TempTree resolves
 * relative names under a unique root that its destructor deletes; ScopedEnv saves a variable's old
 * state, changes it and restores it when it goes.
 */
#include "tests/support/temp_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempTree::TempTree() {
    std::string pattern = (fs::temp_directory_path() / "meadow-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name only after
    // this call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no temporary folder");
    m_root = pattern;
}

TempTree::~TempTree() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_root, ignored); // does not follow links
}

void TempTree::WriteFile(const std::string& relative, const std::string& content) const {
    fs::path path = At(relative);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string TempTree::ReadFile(const std::string& relative) const {
    std::ifstream in(At(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempTree::Exists(const std::string& relative) const {
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link whose target is gone still exists here.
    return fs::exists(fs::symlink_status(At(relative), ignored));
}

void TempTree::MakeDir(const std::string& relative) const {
    fs::create_directories(At(relative));
}

void TempTree::Link(const std::string& targetRelative, const std::string& linkRelative) const {
    fs::create_directory_symlink(At(targetRelative), At(linkRelative));
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_hadOld = old != nullptr;
    // Copied because a later setenv may invalidate getenv's pointer.
    if (m_hadOld)
        m_old = old;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_hadOld)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}
