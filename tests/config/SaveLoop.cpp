// The saving program of the kill test: with CORVANE_ROOT and the field key
// prepared by the test, it writes the two states of SaveStates in turn until
// it is killed. It writes one byte to standard output when it starts saving.

#include "SaveStates.h"
#include "support/CQvLogger.h"
#include "support/Folders.h"
#include "support/Singleton.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Singleton<CQvLogger>::Instance()->SetFolder(argv[1]);
    Singleton<CQvLogger>::Instance()->SetName("SaveLoop");
    SetFolderNames("Brennisk", "Corvane Setup Wizard");
    CloudServiceSettings cloud;
    if (::write(STDOUT_FILENO, "s", 1) != 1)
        return 3;
    for (int state = 1;; state = 1 - state)
    {
        if (!SaveStates::Write(cloud, state))
            return 4;
    }
}
