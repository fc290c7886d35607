#pragma once
#include "platform/CPropertyPage.h"

// Page 3: cloud backup of the recordings. A finishing page: it offers Back and
// Finish when it is first shown.
class CCloudServicePPage : public CPropertyPage
{
    Q_OBJECT

public:
    CCloudServicePPage();
    ~CCloudServicePPage() override;

protected:
    bool OnInitDialog() override;
};
