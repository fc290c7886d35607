/*
 * Loads the audio module at most once and publishes its function table through an atomic pointer.
 * Table() takes the lock only while no table is published, and Load() runs under that lock,
 * filling m_error on failure. A failed attempt is remembered in m_tried, so later calls return
 * null without trying again until SetFileForTesting clears it.
 */
#include "platform/CAudioModule.h"

#include "resources/ResourceModule.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace
{

std::string LoaderError()
{
    // dlerror returns null when no error is pending, and a std::string must not be built from
    // null.
    const char* text = ::dlerror();
    return text ? text : "unknown loader error";
}

// The audio calls use the entries without testing them, so a single null entry disqualifies the
// table.
bool Complete(const CorvaneAudioModuleTable& table)
{
    return table.waveOutOpen && table.waveOutPrepareHeader && table.waveOutUnprepareHeader &&
           table.waveOutWrite && table.waveOutReset && table.waveOutClose && table.waveOutGetNumDevs &&
           table.waveOutRelease && table.outputName;
}

} // namespace

CAudioModule& CAudioModule::Instance()
{
    // Never destroyed: devices may still play while static objects go.
    static CAudioModule* module = new CAudioModule;
    return *module;
}

const CorvaneAudioModuleTable* CAudioModule::Table()
{
    CAudioModule& module = Instance();
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees what was written before it.
    if (const CorvaneAudioModuleTable* table = module.m_table.load(std::memory_order_acquire))
        return table;
    std::lock_guard lock(module.m_lock);
    // Threads that waited for the lock find m_tried set and return the first thread's result, null
    // included.
    if (!module.m_tried)
    {
        module.m_tried = true;
        module.m_table.store(module.Load(), std::memory_order_release);
        if (!module.m_error.empty())
            qWarning("Audio output unavailable: %s", module.m_error.c_str());
    }
    return module.m_table.load(std::memory_order_acquire);
}

const CorvaneAudioModuleTable* CAudioModule::LoadedTable()
{
    return Instance().m_table.load(std::memory_order_acquire);
}

std::string CAudioModule::LoadError()
{
    CAudioModule& module = Instance();
    std::lock_guard lock(module.m_lock);
    return module.m_error;
}

void CAudioModule::SetFileForTesting(const std::string& path)
{
    CAudioModule& module = Instance();
    std::lock_guard lock(module.m_lock);
    // A published table stays in use, because other threads may already hold the pointer.
    if (module.m_table.load())
        return;
    module.m_file = path;
    module.m_tried = false;
    module.m_error.clear();
}

const CorvaneAudioModuleTable* CAudioModule::Load()
{
    // Only the program's own folder: no search path decides what is loaded.
    const std::string path = m_file.empty() ? ProgramFolder() + "/" + kAudioModuleFileName : m_file;
    ::dlerror();
    // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_NODELETE
    // keeps the code mapped even after dlclose.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
    {
        m_error = LoaderError();
        return nullptr;
    }
    const auto entry = reinterpret_cast<CorvaneAudioModuleEntry>(::dlsym(handle, kAudioModuleEntryName));
    const CorvaneAudioModuleTable* table = entry ? entry() : nullptr;
    // The order matters: version and size are checked before Complete() reads the entries, which a
    // shorter table might not contain.
    if (!table || table->version != kAudioModuleVersion || table->size < sizeof(CorvaneAudioModuleTable) ||
        !Complete(*table))
    {
        m_error = path + " is not an audio module of this program";
        ::dlclose(handle);
        return nullptr;
    }
    // The handle is deliberately left open, as the table's functions live in the module.
    return table;
}
