/*
 * Sets the mode through the open descriptor, leaving error untouched unless fchmod fails.
 */
#include "platform/ConfigurationFileMode.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

bool ConfigurationFileMode::Apply(int fd, std::string& error)
{
    if (::fchmod(fd, kMode) == 0)
        return true;
    error = std::string("cannot set the mode of a configuration file: ") + std::strerror(errno);
    return false;
}
