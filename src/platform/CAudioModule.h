#pragma once
#include "platform/AudioModuleTable.h"

#include <atomic>
#include <mutex>
#include <string>

// The audio module, loaded from the program's own folder the first time
// something asks for it, and kept for the life of the process (it ends its
// sound server connection itself before the process goes, WaveOutRelease). Without the module (missing,
// or not built for this program) there is no table and the audio calls
// answer as when no sound device exists.
//
// Thread use: any thread. The first Table() loads under a lock; afterwards
// the table is only read. Single process-wide instance, never destroyed.
class CAudioModule
{
public:
    // The module's table, loading it when nobody has tried yet; null when
    // it cannot be loaded.
    static const CorvaneAudioModuleTable* Table();
    // The table if the module is already loaded; never loads it.
    static const CorvaneAudioModuleTable* LoadedTable();
    // Why Table() answered null; empty while nothing failed.
    static std::string LoadError();

    // Test seam: the file to load instead of the one next to the program
    // (empty: that one again). Forgets a failed attempt; has no effect once
    // a module is loaded.
    static void SetFileForTesting(const std::string& path);

private:
    CAudioModule() = default;
    static CAudioModule& Instance();
    const CorvaneAudioModuleTable* Load();

    std::mutex m_lock; // guards the fields below while loading
    std::atomic<const CorvaneAudioModuleTable*> m_table{nullptr};
    bool m_tried = false;
    std::string m_file;
    std::string m_error;
};
