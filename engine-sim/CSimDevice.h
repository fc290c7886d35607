#pragma once
#include "CEngineDevice.h"
#include "CSimCapture.h"
#include "CSimPort.h"
#include "CSimScenario.h"
#include "CSimVoipLog.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The simulated device behind the engine entry points: per-port state, the
// scenario player and audio generator on the library's own thread, and the
// diagnostic capture. Every public operation may be called from any thread.
// The lock is never held while the callback runs.
class CSimDevice final : public CEngineDevice
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxPorts = CSimScenario::kMaxPort;

    static CSimDevice& Instance();

    CSimDevice();
    ~CSimDevice() override;

    const Identity& Identify() const override;
    int PortCount() const override { return kMaxPorts; }
    std::string IfType(int port) override;
    std::vector<Interface> Interfaces() override;

    void Open() override;
    void Close() override;

    int DataFormat() override;
    int Status(int port) override;
    void AudioMonitor(int port, int on) override;
    void ControlMonitor(int port, int on) override;
    int DeviceCtrl(int port, int command, const char* argument) override;
    int DetectTrigger(int port, bool mic) override;

    int Get(int port, Setting setting) override;
    void Set(int port, std::initializer_list<SettingChange> changes) override;
    // Keeps the settings calls for corvane_sim_calls.
    void Called(const char* entryPoint, int port, std::initializer_list<int> arguments) override;

    // Reads or changes one port under the lock; unknown ports give the fallback or do nothing.
    template <typename Result, typename Reader> Result Read(int port, Result fallback, Reader reader)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const CSimPort* found = Find(port);
        return found ? reader(*found) : fallback;
    }
    template <typename Changer> void Change(int port, Changer changer)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        SettleLevels(Clock::now()); // levels so far follow the old gains and triggers
        if (CSimPort* found = Find(port))
            changer(*found);
        m_wake.notify_all();
    }

    // Test hooks.
    int LoadScenario(const char* text);
    void Release();
    int WaitStep(int step, int timeoutMs);
    int StepsDone();
    int ScenarioErrorLine();

private:
    CEnginePort* FindPort(int port) override { return Find(port); }

    struct Event
    {
        int port;
        int event;
        int value;
    };
    struct Flood
    {
        bool active = false;
        int port = 0;
        int left = 0;
        bool endless = false;
        unsigned counter = 0;
    };

    CSimPort* Find(int port);
    void Run(unsigned run);
    // Calls back without the lock; false when closed or restarted meanwhile.
    bool Deliver(std::unique_lock<std::mutex>& lock, unsigned run, const std::vector<Event>& events);

    // Scenario playback, under the lock.
    void ChooseScenario();
    void StartScenario();
    bool StepDue(Clock::time_point now) const;
    bool Holding() const;
    void ExecuteStep(std::unique_lock<std::mutex>& lock, unsigned run);
    void Apply(const CSimStep& step, std::vector<Event>& events);
    void CompleteStep();
    void FloodOne(std::unique_lock<std::mutex>& lock, unsigned run);
    void ReportScenarioError(const CSimScenario& scenario, const std::string& name);

    // Audio and capture, under the lock.
    // Somebody takes the audio as it comes: a monitored port or a running
    // capture. Only then does the thread tick every 20 ms.
    bool AudioNeeded() const;
    // While the thread does not tick, measures the levels of the chunks since
    // the last measured one (at most the trigger hold back) as the ticks
    // would have, so that trigger detection needs no ticking of its own.
    void SettleLevels(Clock::time_point now);
    void MeasureLevels(CSimPort& port, Clock::time_point at);
    bool CaptureRunning() const;
    void Tick(std::unique_lock<std::mutex>& lock, unsigned run, Clock::time_point now);
    void Generate(std::vector<Event>& events, Clock::time_point at);
    void CloseCaptures();
    void Note(const std::string& text);
    std::string CaptureDevice() const;

    std::thread m_thread; // plays the scenario and calls back

    std::vector<CSimPort> m_ports; // index 0 unused
    int m_format = 6;
    int m_openFormat = 6;
    int m_filter = CCaptureFilter::kFilterAll;

    std::optional<CSimScenario> m_loaded; // from the test hook
    CSimScenario m_scenario;
    size_t m_next = 0;
    bool m_finished = true;
    unsigned m_generation = 0;
    int m_stepsDone = 0;
    int m_releases = 0;
    Clock::time_point m_nextStepAt;
    Flood m_flood;

    bool m_ticking = false;
    Clock::time_point m_nextTickAt;
    Clock::time_point m_levelsUntil; // levels are measured for the chunks before this

    CSimVoipLog m_voip;
    std::array<std::unique_ptr<CSimCapture>, kMaxPorts + 1> m_captures;
};
