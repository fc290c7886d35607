/*
 * Reaches the page services through a run-time cast of the application object.
 */
#include "pages/CWizardAppServices.h"

#include "platform/CWinApp.h"

CWizardAppServices::~CWizardAppServices() = default;

CWizardAppServices* CWizardAppServices::Get()
{
    return dynamic_cast<CWizardAppServices*>(AfxGetApp());
}
