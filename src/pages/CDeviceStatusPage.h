#pragma once
#include "platform/CPropertyPage.h"

// A page that follows the device status while it is showing: while the
// device initialises or is absent the wizard cannot move on; a ready device
// gives Back and Next. The connection page, the phone page, the mic and ear
// level pages and the voice trigger page share this reaction.
class CDeviceStatusPage : public CPropertyPage
{
    Q_OBJECT

public:
    using CPropertyPage::CPropertyPage;
    ~CDeviceStatusPage() override;

    // Status above 0: initialising; 0: ready; below 0: absent (warns).
    virtual void OnDeviceStatus(int port, int status);
};
