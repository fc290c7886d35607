/*
 * Loads the field key and accepts it only if file type, permissions and contents all pass. Read
 * opens the file once and checks in that order, and the first failure decides the Status.
 * ReadLogged turns the status into a log line with the path and the reason.
 */
#include "config/CFieldKey.h"

#include "platform/StandardFolders.h"
#include "support/CQvLogger.h"
#include "support/Singleton.h"

#include <cstring>

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string CFieldKey::FilePath()
{
    return SystemConfigurationFolder() + "/Brennisk/field.key";
}

CFieldKey::Status CFieldKey::Read(std::string& key)
{
    key.clear();
    // Non-blocking, so a FIFO put in its place cannot stall the program.
    const int fd = open(FilePath().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Status::Missing;
    struct stat info = {};
    // Asks about the open descriptor, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (fstat(fd, &info) != 0)
    {
        close(fd);
        return Status::Missing;
    }
    if (!S_ISREG(info.st_mode))
    {
        close(fd);
        return Status::Malformed;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        close(fd);
        return Status::Writable;
    }
    if ((info.st_mode & S_IROTH) != 0)
    {
        close(fd);
        return Status::Readable;
    }
    // Room for the key, a carriage return and a line feed, plus one byte that reveals a longer
    // file: 16 + 3 = 19.
    std::array<char, kLength + 3> buffer{};
    std::size_t count = 0;
    while (count < buffer.size())
    {
        // read may deliver less than asked for, so it is repeated until the end, an error or a
        // full buffer.
        const ssize_t got = read(fd, buffer.data() + count, buffer.size() - count);
        if (got <= 0)
            break;
        count += static_cast<std::size_t>(got);
    }
    close(fd);

    std::size_t length = count;
    // Line feed first, then carriage return, so either alone or the pair may follow the key. Only
    // one of each is removed; a second line feed makes the length wrong.
    if (length > 0 && buffer[length - 1] == '\n')
        --length;
    if (length > 0 && buffer[length - 1] == '\r')
        --length;
    bool valid = length == kLength;
    for (std::size_t i = 0; valid && i < length; ++i)
        valid = buffer[i] >= 0x20 && buffer[i] <= 0x7E;
    if (valid)
        key.assign(buffer.data(), kLength);
    ::explicit_bzero(buffer.data(), buffer.size());
    return valid ? Status::Valid : Status::Malformed;
}

bool CFieldKey::ReadLogged(std::string& key)
{
    const Status status = Read(key);
    if (status == Status::Valid)
        return true;
    // Valid has already returned, so the last text stands for Malformed, which includes a path
    // that is not a regular file.
    const char* reason = status == Status::Missing    ? "missing or unreadable"
                         : status == Status::Writable ? "refused: group or others may write it"
                         : status == Status::Readable ? "refused: others may read it"
                                                      : "refused: it must hold 16 ASCII characters";
    Singleton<CQvLogger>::Instance()->Log("*** ERROR *** CloudServiceSettings: Field key file %s %s.\n",
                                          FilePath().c_str(), reason);
    return false;
}
