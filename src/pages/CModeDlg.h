#pragma once
#include "pages/CDeviceStatusPage.h"

#include <QFont>

// Page 1: how the device is connected, with the live link state of its two
// Ethernet ports. Changes no setting.
class CModeDlg : public CDeviceStatusPage
{
    Q_OBJECT

public:
    CModeDlg();
    ~CModeDlg() override;

    // Shows both ports of a link status word: the low byte is Ethernet 0,
    // the next byte Ethernet 1; bit 0 link up, bits 1-2 the speed.
    void ShowLinkStatus(int port, int status);

    bool OnSetActive() override;

    // The text a link status byte reads as.
    static std::string LinkText(unsigned linkByte);

protected:
    bool OnInitDialog() override;

private:
    QFont m_textFont;
    QFont m_headingFont;
};
