#pragma once
// Pages 4 to 9 in a shown sheet against the substitute engine: the settings
// they start from, the connection mode, the engine's record of the settings
// calls, and the real controls.

#include "PageTestSupport.h"
#include "config/CMySettings.h"
#include "engine/DynLoadDLL.h"
#include "engine/MultiDNREngine.h"
#include "pages/CIntroDlg.h"
#include "support/Singleton.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace PagesTest
{

using namespace ShellTest;

// One settings call as the substitute engine recorded it.
struct Call
{
    long long ms;
    std::string text; // "MP_SetMicGain 1 79"
};

// Gaps between successive times, in ms, with their median.
struct Gaps
{
    std::vector<long long> gaps;
    explicit Gaps(const std::vector<long long>& times)
    {
        for (std::size_t i = 1; i < times.size(); ++i)
            gaps.push_back(times[i] - times[i - 1]);
    }
    long long Smallest() const { return gaps.empty() ? 0 : *std::min_element(gaps.begin(), gaps.end()); }
    long long Median() const
    {
        std::vector<long long> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    std::string Text() const
    {
        std::string text;
        for (long long gap : gaps)
            text += std::to_string(gap) + " ";
        return text;
    }
};

// The probe engine in the wizard's place, with the times of the calls a
// page's worker makes once a round (MP_GetDataFormat for the levels,
// MP_GetDetectMicTrigger for the voice trigger).
class ProbeWorkerClock
{
public:
    ProbeWorkerClock()
    {
        m_library.Resolve<void (*)()>("probe_reset")();
        m_times = m_library.Resolve<int (*)(const char*, long long*, int)>("probe_call_times");
        CMultiDNREngine::SetLibraryFileForTesting(m_library.Path().c_str());
    }
    std::vector<long long> Times(const char* call) const
    {
        std::vector<long long> times(static_cast<std::size_t>(m_times(call, nullptr, 0)));
        m_times(call, times.data(), static_cast<int>(times.size()));
        return times;
    }

private:
    Library m_library{"libcorvane_probe_engine.so"};
    int (*m_times)(const char*, long long*, int) = nullptr;
};

class LevelPagesTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // Activation runs up to six paced setters: the tests that do not
        // measure the pacing run without it.
        DynLoadDLL::SetSetterPacingForTesting(0);
        m_calls = m_library.Resolve<int (*)(char*, int)>("corvane_sim_calls");
        m_clearCalls = m_library.Resolve<void (*)()>("corvane_sim_clear_calls");
        ResetSettings();
        SetMode(0);
        // These tests may run longer than the welcome page's first detection
        // period, whose message would then come up in the middle of them.
        static_cast<CIntroDlg*>(Sheet().GetPage(0))->HoldDetectionForTesting(true);
    }
    void TearDown() override
    {
        PageTest::TearDown();
        DynLoadDLL::SetSetterPacingForTesting(-1);
        SetMode(0);
    }

    // The settings the wizard starts with.
    static void ResetSettings()
    {
        const std::shared_ptr<CMySettings> s = Singleton<CMySettings>::Instance();
        s->SetCurrentPort(1);
        s->SetAudioBoost(0);
        s->SetMicGain(40);
        s->SetEarGain(40);
        s->SetEarTriggerOn(1);
        s->SetMicTriggerOn(0);
        s->SetMicStartThreshold(3);
        s->SetEarStartThreshold(3);
        s->SetIdleThreshold(64);
        s->SetIdleTimeout(8);
        s->SetIdleValue(0);
    }

    // 0 handset, 1 line, as global.xml says.
    static void SetMode(int telephoneLine)
    {
        TempRoot::WriteFile(
            CMySettings::GlobalFilePath(),
            SettingsXml({{"GlobalSettings", "0"}, {"TelephoneLine", std::to_string(telephoneLine)}}));
        Singleton<CMySettings>::Instance()->LoadGlobal();
    }
    static std::shared_ptr<CMySettings> Settings() { return Singleton<CMySettings>::Instance(); }

    std::vector<Call> Calls() const
    {
        std::string text(static_cast<size_t>(m_calls(nullptr, 0)) + 1, '\0');
        m_calls(text.data(), static_cast<int>(text.size()));
        std::vector<Call> calls;
        std::istringstream lines(text.c_str());
        for (std::string line; std::getline(lines, line);)
        {
            const size_t space = line.find(' ');
            calls.push_back({std::stoll(line.substr(0, space)), line.substr(space + 1)});
        }
        return calls;
    }
    // The calls' texts, without the audio switch of the workers.
    std::vector<std::string> Setters() const
    {
        std::vector<std::string> texts;
        for (const Call& call : Calls())
            if (call.text.rfind("MP_AudioMonitor", 0) != 0)
                texts.push_back(call.text);
        return texts;
    }
    void ClearCalls() const { m_clearCalls(); }

    CPropertyPage& Page(int index) { return *Sheet().GetPage(index); }
    template <class T> T& PageAs(int index) { return dynamic_cast<T&>(Page(index)); }
    void Show(int index)
    {
        ASSERT_TRUE(Sheet().SetActivePage(index));
        ASSERT_EQ(index, Sheet().GetActiveIndex());
    }

    QAbstractSlider* Slider(int page, int id) { return Page(page).GetDlgItemAs<QAbstractSlider>(id); }
    // A key pressed and released on the slider: a complete keyboard move.
    static void Key(QAbstractSlider* slider, Qt::Key key)
    {
        QTest::keyClick(slider, key);
        QApplication::processEvents();
    }

    Library m_library{"libMultiDnR.so"};
    int (*m_calls)(char*, int) = nullptr;
    void (*m_clearCalls)() = nullptr;
};

} // namespace PagesTest
