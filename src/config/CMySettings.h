#pragma once
#include "config/CSettings.h"
#include "support/CQvLoggedSemaphore.h"

#include <atomic>
#include <string>

// The wizard's shared state: the current engine port, the logging switch,
// the connection mode and the gain and voice-trigger values the pages hand
// to one another, plus the wizard's own small files (global.xml,
// branding.xml and the maker's config.xml). Reached through
// Singleton<CMySettings>.
//
// The fields are single words read without a lock from the engine callback
// and the page workers; the file operations hold the "SETTINGS" lock.
class CMySettings : public CSettings
{
public:
    CMySettings();
    ~CMySettings() override;

    // Loads GlobalSettings and TelephoneLine from global.xml and
    // EnableLogging from config.xml.
    void LoadGlobal();
    // Rewrites global.xml when it has a settings section; never creates it.
    // True when the file was written.
    bool SaveGlobal();
    // The resources module named in branding.xml; empty for none.
    std::string GetSetupResourceFile();
    // Whether the configuration folders the wizard writes can really be
    // written (a probe file is created and removed in each).
    bool CanSave();

    // Full paths of the wizard's files.
    static std::string GlobalFilePath();
    static std::string BrandingFilePath();
    static std::string MakerConfigFilePath();

    int GetCurrentPort() const { return m_currentPort; }
    void SetCurrentPort(int value) { m_currentPort = value; }
    int GetEnableLogging() const { return m_enableLogging; }
    int GetTelephoneLine() const { return m_telephoneLine; }
    int GetAudioBoost() const { return m_audioBoost; }
    void SetAudioBoost(int value) { m_audioBoost = value; }
    int GetBoostFactor() const { return m_boostFactor; }
    int GetMicGain() const { return m_micGain; }
    void SetMicGain(int value) { m_micGain = value; }
    int GetEarGain() const { return m_earGain; }
    void SetEarGain(int value) { m_earGain = value; }
    int GetEarTriggerOn() const { return m_earTriggerOn; }
    void SetEarTriggerOn(int value) { m_earTriggerOn = value; }
    int GetMicTriggerOn() const { return m_micTriggerOn; }
    void SetMicTriggerOn(int value) { m_micTriggerOn = value; }
    int GetMicStartThreshold() const { return m_micStartThreshold; }
    void SetMicStartThreshold(int value) { m_micStartThreshold = value; }
    int GetEarStartThreshold() const { return m_earStartThreshold; }
    void SetEarStartThreshold(int value) { m_earStartThreshold = value; }
    int GetIdleThreshold() const { return m_idleThreshold; }
    void SetIdleThreshold(int value) { m_idleThreshold = value; }
    int GetIdleTimeout() const { return m_idleTimeout; }
    void SetIdleTimeout(int value) { m_idleTimeout = value; }
    int GetIdleValue() const { return m_idleValue; }
    void SetIdleValue(int value) { m_idleValue = value; }

    // Test seam for the lock's wait slice.
    void SetWaitSliceForTesting(int milliseconds) { m_lock.SetWaitSliceForTesting(milliseconds); }

private:
    // One row a key of global.xml or config.xml: the field it loads (null:
    // not read) and what SaveGlobal writes (the field, or a constant).
    struct Key;
    static const Key kGlobalKeys[];
    static const Key kMakerConfigKeys[];
    void LoadKeys(const std::string& path, const Key* first, const Key* last);

    CQvLoggedSemaphore m_lock;
    std::atomic<int> m_currentPort{0};
    std::atomic<int> m_enableLogging{0};
    std::atomic<int> m_telephoneLine{0};
    std::atomic<int> m_audioBoost{0};
    std::atomic<int> m_boostFactor{2};
    std::atomic<int> m_micGain{74};
    std::atomic<int> m_earGain{78};
    std::atomic<int> m_earTriggerOn{1};
    std::atomic<int> m_micTriggerOn{0};
    std::atomic<int> m_micStartThreshold{3};
    std::atomic<int> m_earStartThreshold{3};
    std::atomic<int> m_idleThreshold{64};
    std::atomic<int> m_idleTimeout{8};
    std::atomic<int> m_idleValue{2};
    std::atomic<int> m_globalSettings{0};
};
