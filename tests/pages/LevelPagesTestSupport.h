#pragma once
// Pages 4 to 9 in a shown sheet against the substitute engine: the settings
// they start from, the connection mode, the engine's record of the settings
// calls, and the real controls.

#include "PageTestSupport.h"
#include "config/CMySettings.h"
#include "engine/DynLoadDLL.h"
#include "support/Singleton.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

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
