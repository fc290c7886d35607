#include "resources/EmbeddedFiles.h"

#include <QtCore/qglobal.h>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace; the call also keeps the
// linker from dropping the embedded data of this static library.
static void InitCorvaneResources()
{
    Q_INIT_RESOURCE(corvane_resources);
}

void RegisterEmbeddedFiles()
{
    static std::once_flag once;
    std::call_once(once, InitCorvaneResources);
}
