/*
 * Starts the application object and returns its result as exit code.
 */
#include "app/CSetupWizardApp.h"

int main(int argc, char** argv)
{
    CSetupWizardApp application;
    return application.RunApplication(argc, argv);
}
