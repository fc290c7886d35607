#pragma once
// A wizard sheet shown against the substitute engine, with the application
// object for its services, message boxes answered by the test.

#include "ShellTestSupport.h"
#include "app/CSetupWizardApp.h"
#include "app/CWizardSheet.h"
#include "config/CloudServiceSettings.h"
#include "engine/CEngineNotifications.h"
#include "engine/MultiDNREngine.h"
#include "platform/CMessageBoxRecorder.h"
#include "platform/WindowMessage.h"
#include "support/Singleton.h"

#include <filesystem>
#include <memory>

namespace ShellTest
{

// The process-wide cloud settings as a fresh installation has them.
inline void ResetCloudSettings()
{
    const std::shared_ptr<CloudServiceSettings> cloud = Singleton<CloudServiceSettings>::Instance();
    cloud->SetEnabled(false);
    cloud->SetSiteCode("");
    cloud->SetRecordOnBits(0);
    cloud->SetUseProxy(false);
    cloud->SetUseWindowsProxyProfile(true);
    cloud->SetProxyAddress(0);
    cloud->SetProxyPort(0);
    cloud->SetProxyUserName("");
    cloud->SetProxyPassword("");
    cloud->SetUserName("");
    cloud->SetPassword("");
}

class PageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        std::filesystem::remove_all(ConfigurationFolder());
        ASSERT_EQ(0, m_sim.Load("# no events\n"));
        m_sheet = std::make_unique<CWizardSheet>("Corvane Setup Wizard");
        m_app.m_pMainWnd = m_sheet.get();
    }
    void TearDown() override
    {
        m_app.m_pMainWnd = nullptr;
        m_sheet.reset();
        CMultiDNREngine::DestroyInstance();
        CMultiDNREngine::SetLibraryFileForTesting(nullptr);
    }

    // Network settings as start-up reads them from voip-conf.xml.
    void UseConf(const Keys& keys)
    {
        TempRoot::WriteFile(ConfFile(), SettingsXml(keys));
        m_app.ReadNetworkSettings();
    }

    // Shows the sheet, runs the script, then cancels.
    void Run(const std::function<void()>& script)
    {
        RunModal(*m_sheet,
                 [&]
                 {
                     script();
                     if (m_sheet->GetSafeHwnd() != 0)
                         m_sheet->PressButton(PSBTN_CANCEL);
                 });
    }

    void Status(int status) { SendMessage(m_sheet.get(), WM_ENGINE_STATUS, static_cast<WPARAM>(status), 1); }

    CWizardSheet& Sheet() { return *m_sheet; }

    Simulator m_sim;
    CMessageBoxRecorder m_boxes;
    CSetupWizardApp m_app;
    std::unique_ptr<CWizardSheet> m_sheet;
};

} // namespace ShellTest
