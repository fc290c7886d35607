/*
 * Loads a shared library through dlopen, accepts it by the version it reports, and serves texts
 * from it through two function pointers. SelectResourceModule runs its checks first and hands the
 * library to CSelectedModule last, so a refused one leaves the earlier selection in force. One
 * mutex guards the handle and both pointers, and lookups call into the library while holding it.
 * Releasing is a replacement by nulls.
 */
#include "resources/ResourceModule.h"

#include "resources/ResourceModuleAbi.h"

#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The one selected module. It stays loaded until another is selected or it is
// released; lookups copy what they return, so nothing points into it later.
class CSelectedModule
{
public:
    static CSelectedModule& Instance()
    {
        static CSelectedModule module;
        return module;
    }

    void Replace(void* handle, CorvaneResourcesStringFn strings, CorvaneResourcesTemplateFn templates)
    {
        // The old library is closed only after the swap, when no lookup can still be inside it,
        // since lookups hold the lock for their whole call. Selecting the same library twice works
        // as well: dlopen raises its count to 2 and this close brings it back to 1.
        void* old = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            old = m_handle;
            m_handle = handle;
            m_strings = strings;
            m_templates = templates;
        }
        if (old)
            dlclose(old);
    }

    bool IsSelected()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_handle != nullptr;
    }

    // The module's function runs under the lock, so it must not call back into these lookups: one
    // thread cannot lock a std::mutex twice.
    bool String(unsigned id, std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return Copy(m_strings ? m_strings(id) : nullptr, text);
    }

    bool Template(unsigned id, std::string& xml)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return Copy(m_templates ? m_templates(id) : nullptr, xml);
    }

private:
    static bool Copy(const char* found, std::string& out)
    {
        // Null leaves the caller's string as it was; an empty text counts as a replacement.
        if (!found)
            return false;
        out = found;
        return true;
    }

    std::mutex m_lock;
    void* m_handle = nullptr;
    CorvaneResourcesStringFn m_strings = nullptr;
    CorvaneResourcesTemplateFn m_templates = nullptr;
};

// A configuration file names the module, so the name must not be able to
// point anywhere but the program's folder or the system's library folders.
bool IsBareFileName(const std::string& name)
{
    // Two dots are refused anywhere, even in "a..b.so". A zero byte is refused because dlopen
    // would see only the part before it.
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string LastLoaderError()
{
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}
} // namespace

std::string ProgramFolder()
{
    char buffer[PATH_MAX + 1];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool SelectResourceModule(const std::string& fileName, std::string& error)
{
    error.clear();
    if (fileName.empty())
    {
        ReleaseResourceModule();
        return true;
    }
    if (!IsBareFileName(fileName))
    {
        error = "the name \"" + fileName + "\" is not a bare file name";
        return false;
    }

    const std::string local = ProgramFolder() + "/" + fileName;
    // A path with a slash makes dlopen open that very file; a bare name makes it search the
    // library path.
    const std::string& toLoad = IsRegularFile(local) ? local : fileName;
    dlerror();
    // RTLD_NOW makes a library with unresolved functions fail here, not in a later lookup.
    void* handle = dlopen(toLoad.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        error = LastLoaderError();
        return false;
    }

    auto version = reinterpret_cast<CorvaneResourcesVersionFn>(dlsym(handle, kResourcesVersionSymbol));
    if (!version)
    {
        dlclose(handle);
        error = toLoad + " is not a resources module (it does not export " + kResourcesVersionSymbol + ")";
        return false;
    }
    const int found = version();
    if (found != CORVANE_RESOURCES_ABI_VERSION)
    {
        dlclose(handle);
        error = toLoad + " is a resources module of version " + std::to_string(found) + ", expected " +
                std::to_string(CORVANE_RESOURCES_ABI_VERSION);
        return false;
    }
    // Either pointer may be null, which makes its lookups answer false.
    auto strings = reinterpret_cast<CorvaneResourcesStringFn>(dlsym(handle, kResourcesStringSymbol));
    auto templates = reinterpret_cast<CorvaneResourcesTemplateFn>(dlsym(handle, kResourcesTemplateSymbol));
    CSelectedModule::Instance().Replace(handle, strings, templates);
    return true;
}

void ReleaseResourceModule()
{
    CSelectedModule::Instance().Replace(nullptr, nullptr, nullptr);
}

bool IsResourceModuleSelected()
{
    return CSelectedModule::Instance().IsSelected();
}

bool FindModuleString(unsigned id, std::string& text)
{
    return CSelectedModule::Instance().String(id, text);
}

bool FindModuleTemplate(unsigned id, std::string& xml)
{
    return CSelectedModule::Instance().Template(id, xml);
}
