#pragma once
#include <cstddef>
#include <string>

// The key of the encrypted configuration fields: a deployment setting shared
// with the recorder service, kept in a protected file of the installation,
// <system configuration folder>/Brennisk/field.key (/etc/Brennisk/field.key).
// The file holds exactly 16 printable ASCII characters, optionally followed
// by one line end, and must be a regular file that neither group nor others
// may write and others may not read (installed: root and the configuration
// group, mode 0640). The key is never logged.
class CFieldKey
{
public:
    enum class Status
    {
        Valid,
        Missing,  // no such file or it cannot be read
        Writable, // group or others may write it: refused
        Readable, // others may read it: refused, anybody could decrypt the passwords
        Malformed // not a regular file, or not 16 printable ASCII characters
    };

    static std::string FilePath();
    // Reads the key; on any other status than Valid the key is left empty.
    static Status Read(std::string& key);
    // Reads the key and logs why when there is none; true with a valid key.
    static bool ReadLogged(std::string& key);

    static constexpr std::size_t kLength = 16;
};
