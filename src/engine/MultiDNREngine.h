#pragma once
#include "engine/DynLoadDLL.h"
#include "support/CQvCircularBuffer.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

class CEngineNotifications;
class CMySettings;
class CQvLoggedSemaphore;

// The wizard's single point of contact with the recording engine: loads and
// opens the library, follows the current port, turns engine events into
// notifications, pumps audio into the monitor output and the level ring, and
// forwards the pages' settings with the current port added.
class CMultiDNREngine
{
public:
    // The sound-card monitor output as the audio pump sees it. The output
    // lives in a library above this one, so the application plugs it in:
    //   SetMonitorOutput({[] { return CReplayOut::Instance()->IsStarted(); },
    //                     [](const unsigned char* d, int n, int f) { CReplayOut::Instance()->Write(d, n, f);
    //                     }});
    struct MonitorOutput
    {
        int (*isStarted)() = nullptr;
        void (*write)(const unsigned char* data, int count, int formatTag) = nullptr;
    };

    static constexpr int kLevelRingSize = 128;
    static constexpr int kAudioChunkSize = 4096;
    // Reads of one audio event at most; an engine that never runs dry must
    // not hold the callback thread for ever. The next event goes on reading.
    static constexpr int kMaxReadsPerAudioEvent = 16;

    // The single instance, constructed on first use. With destroy set it is
    // constructed if there is none, then destroyed, and null is returned.
    static CMultiDNREngine* Instance(bool destroy = false);
    static void DestroyInstance() { Instance(true); }

    // Set by the application before first use; null drops the events.
    static void SetNotifications(CEngineNotifications* notifications);
    static void SetMonitorOutput(const MonitorOutput& output);
    // Test seam: the library file Instance() loads; null or empty for the default.
    static void SetLibraryFileForTesting(const char* fileName);
    // Test seam: called inside GetLevels while the level lock is held, on
    // the caller's thread; null for none.
    static void SetLevelsProbeForTesting(void (*probe)());

    virtual ~CMultiDNREngine();
    CMultiDNREngine(const CMultiDNREngine&) = delete;
    CMultiDNREngine& operator=(const CMultiDNREngine&) = delete;

    // The binding itself, for the engine information lines.
    DynLoadDLL& GetDLL() { return m_dll; }

    void RegisterCallback();
    int GetPortCount() const { return m_portCount; }
    void SetLevelBoost(int on) { m_levelBoost = on ? 1 : 0; }
    int DeviceCtrl(int port, int command, const char* argument);
    int GetIntfName(int index, char* name, char* description);
    std::string GetCallInfo(int item);
    void SetIdle(int timeoutSeconds, int idleValue);
    void SetEarTrigger(int enabled, int threshold);
    void SetMicTrigger(int enabled, int threshold);
    void ControlAGC(int on);
    int GetDetectMicTrigger();
    int GetDetectEarTrigger();
    void SetLineGain(int gain);
    void SetMicGain(int gain);
    void SetEarGain(int gain);
    int GetCallState();
    int IsOffHook();
    void ControlMonitor(int on);
    void SetAudioMonitor(int on);
    void EnableAudio(int on);
    // The newest audio as linear samples, oldest first; samples has room for
    // kLevelRingSize values. With level boost on each sample is multiplied by
    // the BoostFactor setting, within -32767 ... 32767. Returns the count.
    int GetLevels(short* samples);
    int GetLevelDb();
    // The level of the loudest sample, 0 to 90; 91 when a sample is at full
    // scale (a boost that clips).
    static int LevelDbOf(const short* samples, int count);

    // The engine's callback.
    static void OnEngineEvent(int port, int event, int value);

private:
    CMultiDNREngine();

    int CurrentPort() const;
    void HandleEvent(int port, int event, int value);
    void ApplyCallerIdRule(int port, const std::string& text);
    void PumpAudio(int port);

    DynLoadDLL m_dll;
    std::shared_ptr<CMySettings> m_settings;
    std::atomic<int> m_audioMonitorOn{0};
    std::atomic<int> m_levelBoost{0};
    std::string m_lastCallerId;      // callback thread only
    std::string m_forwardedCallerId; // callback thread only
    char m_audioChunk[kAudioChunkSize] = {};
    CQvCircularBuffer m_levelRing;
    std::unique_ptr<CQvLoggedSemaphore> m_levelLock;
    std::map<int, int> m_portsSeen; // callback thread only
    std::atomic<int> m_portCount{0};
    std::atomic<bool> m_closing{false};
    static std::atomic<void (*)()> s_levelsProbe;
};
