#pragma once
// A shared library of the build folder, with a handle of our own: the loader
// hands out one instance per file, so the test and the code under test talk
// to the same state.

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

// The build's program folder (CORVANE_BIN_DIR), else the working folder.
inline std::string TestBinDir()
{
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return bin ? bin : ".";
}

class TestLibrary
{
public:
    // fileName: e.g. "libMultiDnR.so", found in the build's program folder.
    explicit TestLibrary(const std::string& fileName) : m_path(PathOf(fileName))
    {
        m_handle = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error("cannot load " + m_path);
    }
    ~TestLibrary() { ::dlclose(m_handle); }
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;

    static std::string PathOf(const std::string& fileName) { return TestBinDir() + "/" + fileName; }

    template <typename F> F Resolve(const char* symbol) const
    {
        void* address = ::dlsym(m_handle, symbol);
        if (!address)
            throw std::runtime_error(std::string("missing ") + symbol + " in " + m_path);
        return reinterpret_cast<F>(address);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    void* m_handle = nullptr;
};
