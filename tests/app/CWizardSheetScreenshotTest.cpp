// Renders the whole sheet with each page active, at device pixel ratio 1.
// With CORVANE_SCREENSHOT_DIR set the pictures are written there as
// page-<index>.png (scripts/screenshots.sh makes docs/screenshots so).

#include "PageTestSupport.h"
#include "config/CMySettings.h"
#include "controls/CDynamicLED.h"
#include "engine/DynLoadDLL.h"
#include "pages/CAudioLevelsPage.h"
#include "pages/CVoiceTriggerLevelsDlg.h"
#include "support/Singleton.h"

#include "controls/CCallDetailsCtrl.h"
#include "pages/COffHookTestDlg.h"

#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QToolTip>

#include <cstdlib>
#include <set>

namespace
{

using namespace ShellTest;

class ShellScreenshotTest : public PageTest
{
};

TEST_F(ShellScreenshotTest, RendersEveryPage)
{
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    DynLoadDLL::SetSetterPacingForTesting(0);
    Run(
        [&]
        {
            Status(0);
            for (int index = 0; index < Sheet().GetPageCount(); ++index)
            {
                SCOPED_TRACE(index);
                ASSERT_TRUE(Sheet().SetActivePage(index));
                if (index == 1)
                    SendMessage(&Sheet(), WM_ENGINE_LINK_STATUS, 0x0003, 1);
                Pump(50);
                EXPECT_EQ(1.0, Sheet().devicePixelRatioF());
                const QImage image = Sheet().grab().toImage();
                ASSERT_EQ(Sheet().size(), image.size());
                // Something is drawn: more than a handful of colours.
                std::set<QRgb> colours;
                for (int y = 0; y < image.height(); y += 4)
                    for (int x = 0; x < image.width(); x += 4)
                        colours.insert(image.pixel(x, y));
                EXPECT_GT(colours.size(), 8u);
                // Pages 2 and 3 are shown in use below, pages 4 to 9 live by
                // RendersTheLivePages.
                if (folder && index < 2)
                {
                    EXPECT_TRUE(image.save(QString("%1/page-%2.png").arg(folder).arg(index)));
                }
            }
        });
    DynLoadDLL::SetSetterPacingForTesting(-1);
}

// Pages 4 to 9 with live audio: the meters lit by a steady tone, the
// recording lamp on, digits dialled. Page 4 in line mode, the others in
// handset mode.
TEST_F(ShellScreenshotTest, RendersTheLivePages)
{
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    DynLoadDLL::SetSetterPacingForTesting(0);
    const std::shared_ptr<CMySettings> settings = Singleton<CMySettings>::Instance();
    settings->SetCurrentPort(1);
    settings->SetMicGain(79);
    settings->SetEarGain(79);
    ASSERT_EQ(0, m_sim.Load("status 1 0\naudio 1 all tone level=45\n"));
    const auto save = [&](int index, const QImage& image)
    {
        if (folder)
        {
            EXPECT_TRUE(image.save(QString("%1/page-%2.png").arg(folder).arg(index)));
        }
    };
    for (int mode : {1, 0})
    {
        TempRoot::WriteFile(CMySettings::GlobalFilePath(),
                            SettingsXml({{"GlobalSettings", "0"}, {"TelephoneLine", std::to_string(mode)}}));
        settings->LoadGlobal();
        // The line page leaves its own trigger settings: start from the usual ones.
        settings->SetEarTriggerOn(1);
        settings->SetMicTriggerOn(1);
        settings->SetMicStartThreshold(6);
        settings->SetEarStartThreshold(6);
        settings->SetIdleTimeout(8);
        // A sheet is shown once.
        m_app.m_pMainWnd = nullptr;
        m_sheet = std::make_unique<CWizardSheet>("Corvane Setup Wizard");
        m_app.m_pMainWnd = m_sheet.get();
        Run(
            [&]
            {
                Status(0);
                for (int index = mode == 1 ? 4 : 5; index <= (mode == 1 ? 4 : 9); ++index)
                {
                    SCOPED_TRACE(index);
                    ASSERT_TRUE(Sheet().SetActivePage(index));
                    if (index >= 4 && index <= 6)
                    {
                        auto* page = dynamic_cast<CAudioLevelsPage*>(Sheet().GetPage(index));
                        ASSERT_NE(nullptr, page);
                        EXPECT_TRUE(WaitFor([&] { return page->Meter().GetLevel() > 8000; }));
                        Pump(50);
                    }
                    if (index == 7)
                    {
                        auto* voice = dynamic_cast<CVoiceTriggerLevelsDlg*>(Sheet().GetPage(index));
                        ASSERT_NE(nullptr, voice);
                        SendMessage(&Sheet(), WM_ENGINE_OFF_HOOK, 1, 1);
                        Pump(1100); // the first display tick
                        // The lamp shows lit on the paint of a lit tick.
                        CDynamicLED& led = voice->Led();
                        const QPoint centre = led.mapTo(&Sheet(), led.rect().center());
                        QImage image;
                        for (int tick = 0; tick < 2; ++tick)
                        {
                            led.TickTimerForTesting(1001);
                            image = Sheet().grab().toImage();
                            if (image.pixel(centre) == qRgb(250, 0, 0))
                                break;
                        }
                        EXPECT_EQ(qRgb(250, 0, 0), image.pixel(centre));
                        save(index, image);
                        continue;
                    }
                    if (index == 8)
                        m_app.SendCallerId(1, "01632960123");
                    Pump(50);
                    save(index, Sheet().grab().toImage());
                }
            });
    }
    DynLoadDLL::SetSetterPacingForTesting(-1);
    TempRoot::WriteFile(CMySettings::GlobalFilePath(),
                        SettingsXml({{"GlobalSettings", "0"}, {"TelephoneLine", "0"}}));
    settings->LoadGlobal();
}

// The sheet with the tooltip window that shows over it drawn in.
QImage SheetWithToolTip(CWizardSheet& sheet)
{
    QImage image = sheet.grab().toImage();
    for (QWidget* window : QApplication::topLevelWidgets())
    {
        if (window->inherits("QTipLabel") && window->isVisible())
        {
            QPainter painter(&image);
            painter.drawImage(sheet.mapFromGlobal(window->mapToGlobal(QPoint(0, 0))),
                              window->grab().toImage());
        }
    }
    return image;
}

// The phone page with phones in the list, a sort mark and a tooltip.
TEST_F(ShellScreenshotTest, RendersThePhonePageWithPhones)
{
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    TempRoot::WriteFile(SipFile(), SettingsXml({{"SetupMode", "true"}}));
    Run(
        [&]
        {
            Status(0);
            ASSERT_TRUE(Sheet().SetActivePage(2));
            Status(0);
            auto& phones = *static_cast<COffHookTestDlg*>(Sheet().GetPage(2));
            const char* texts[][5] = {
                {"10.0.0.5:5060", "sip:alice@pbx.example", "PCMU", "02:1a:2b:3c:4d:5e", "10"},
                {"10.0.0.12:5062", "sip:bob@pbx.example", "G722", "02:1a:2b:3c:4d:60", "10"},
                {"[fe80::1]:5060", "sip:carol@pbx.example", "PCMA", "02:1a:2b:3c:4d:61", ""},
            };
            int port = 2;
            for (const auto& phone : texts)
            {
                m_app.SendCallInfo7(port, phone[0]);
                m_app.SendCallInfo8(port, phone[1]);
                m_app.SendCallInfo9(port, phone[2]);
                m_app.SendCallInfo12(port, phone[3]);
                if (*phone[4])
                    SendMessage(&Sheet(), WM_ENGINE_PHONE_VALUE, 10, port);
                ++port;
            }
            CCallDetailsCtrl& list = *phones.List();
            phones.OnSortColumn(2, 0);
            list.SetSortMark(2, 0);
            Pump(50);
            list.grab();
            const QPoint cell = list.GetSubItemRect(1, 1).center();
            QHelpEvent help(QEvent::ToolTip, cell, list.viewport()->mapToGlobal(cell));
            QApplication::sendEvent(list.viewport(), &help);
            Pump(300);
            // The tip escapes its text: what it shows is the cell's text.
            QTextDocument shown;
            shown.setHtml(QToolTip::text());
            EXPECT_EQ(QString::fromStdString(list.GetItemText(1, 1)), shown.toPlainText());
            const QImage image = SheetWithToolTip(Sheet());
            QToolTip::hideText();
            if (folder)
            {
                EXPECT_TRUE(image.save(QString("%1/page-2.png").arg(folder)));
            }
        });
}

// The cloud backup page filled in, with a proxy of its own.
TEST_F(ShellScreenshotTest, RendersTheCloudPageFilledIn)
{
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    ResetCloudSettings();
    const std::shared_ptr<CloudServiceSettings> cloud = Singleton<CloudServiceSettings>::Instance();
    cloud->SetEnabled(true);
    cloud->SetSiteCode("BRN-40213");
    cloud->SetRecordOnBits((1 << CloudServiceSettings::RecordIncoming) |
                           (1 << CloudServiceSettings::RecordOutgoing));
    cloud->SetUseProxy(true);
    cloud->SetUseWindowsProxyProfile(false);
    cloud->SetProxyAddress(0xC0A80001);
    cloud->SetProxyPort(3128);
    cloud->SetProxyUserName("office");
    cloud->SetProxyPassword("password");
    Run(
        [&]
        {
            Status(0);
            ASSERT_TRUE(Sheet().SetActivePage(3));
            Pump(50);
            const QImage image = Sheet().grab().toImage();
            if (folder)
            {
                EXPECT_TRUE(image.save(QString("%1/page-3.png").arg(folder)));
            }
        });
    ResetCloudSettings();
}

// The welcome page in network mode, with the capture interface list.
TEST_F(ShellScreenshotTest, RendersTheNetworkWelcomePage)
{
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    UseConf({{"EtherMode", "true"}, {"EtherCard", "0"}});
    Run(
        [&]
        {
            Status(0);
            Pump(50);
            const QImage image = Sheet().grab().toImage();
            EXPECT_FALSE(Sheet().GetIntroPage().GetDlgItem(1107)->isHidden());
            if (folder)
            {
                EXPECT_TRUE(image.save(QString("%1/page-0-network.png").arg(folder)));
            }
        });
}

// With a dark desktop palette no page keeps a white panel: the header band
// and the exterior pages take the palette's colours (the watermark, the
// pictures, the meter and the lamp keep their own). Written as
// page-<index>-dark.png.
TEST_F(ShellScreenshotTest, EveryPageIsReadableInADarkPalette)
{
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    const QPalette light = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(38, 79, 120));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    DynLoadDLL::SetSetterPacingForTesting(0);
    Run(
        [&]
        {
            Status(0);
            for (int index = 0; index < Sheet().GetPageCount(); ++index)
            {
                SCOPED_TRACE(index);
                ASSERT_TRUE(Sheet().SetActivePage(index));
                Pump(50);
                const QImage image = Sheet().grab().toImage();
                // Left of x = 164 on the exterior pages lies the watermark.
                const bool exterior = Sheet().GetActivePage()->IsHeaderHidden();
                int white = 0;
                int counted = 0;
                for (int y = 0; y < image.height(); y += 2)
                    for (int x = exterior ? 170 : 0; x < image.width(); x += 2)
                    {
                        ++counted;
                        const QColor colour = image.pixelColor(x, y);
                        if (colour.lightness() > 240)
                            ++white;
                    }
                // Text strokes are light too, but they cover far less.
                EXPECT_LT(white * 100, counted * 3) << white << " of " << counted;
                if (folder)
                {
                    EXPECT_TRUE(image.save(QString("%1/page-%2-dark.png").arg(folder).arg(index)));
                }
            }
        });
    DynLoadDLL::SetSetterPacingForTesting(-1);
    QApplication::setPalette(light);
}

} // namespace
