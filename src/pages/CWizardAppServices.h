#pragma once
#include <string>

// What the pages ask of the application object: the program's folder, the
// engine information lines of the log, the network settings read at start-up
// and the recorder logging choice written back at exit. The application
// implements it; the pages live in a library below the application's.
class CWizardAppServices
{
public:
    virtual ~CWizardAppServices();

    // The folder of the program's own file, without a trailing separator.
    virtual std::string GetAppFolder() const = 0;
    virtual void LogEngineInfo() = 0;
    virtual bool GetEtherMode() const = 0;
    virtual int GetEtherCard() const = 0;
    virtual void SetRecorderLogging(bool on) = 0;

    // The running application's services; null while the application object
    // does not offer them.
    static CWizardAppServices* Get();
};
