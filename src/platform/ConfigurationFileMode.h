#pragma once
#include <string>
#include <sys/types.h>

// Who may change the recorder's configuration. The installed configuration
// folders belong to root and the configuration group and carry the
// set-group-id bit, so a file created there gets that group; this rule gives
// every configuration file written there its mode: read and write for the
// owner and the group, nothing for others (cloud.xml holds the encrypted
// cloud passwords, and the other files steer the recorder). The file-save
// helper applies it to the temporary file before renaming it over the target.
// Stateless: any thread may call it.
class ConfigurationFileMode
{
public:
    static constexpr mode_t kMode = 0660;

    // Gives the open file the mode, whatever the umask or an older file had.
    static bool Apply(int fd, std::string& error);
};
