#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

// The one way this program replaces a file: the new content goes to a
// temporary file of our own naming in the target's folder, created with the
// target's permissions (and its owner and group where we may keep them),
// is synced, optionally checked, and renamed over the target; then the folder
// is synced too, so after a crash or a power cut the target holds either the
// old or the new content, never a mix. Temporary files left by a killed
// writer are removed when that folder is next written.
//
// Thread and ownership: a free function, callable from any thread; writes in
// this process run one after another under a process-wide lock. It holds no
// file open after it returns.

struct SafeFileOptions
{
    // Permission bits of a file that does not exist yet; the umask applies,
    // as for any new file. An existing target keeps its own.
    mode_t newFileMode = 0666;
    // Called with the temporary file open, once it has the target's owner,
    // group and permissions and before anything is written to it, to give it
    // a mode of the caller's rule; returning false refuses the write.
    std::function<bool(int fd, std::string& error)> prepare;
    // Called with the bytes read back from the synced temporary file before
    // the rename; returning false refuses the write and keeps the old file.
    std::function<bool(const std::string& written, std::string& error)> verify;
};

// Replaces path with bytes. A path that names something other than a regular
// file (a symbolic link, a folder) is refused, never followed. On failure
// error says why and no temporary file is left; the old file is as it was,
// except when only the final sync of the folder failed (the new content is
// then in place but may not survive a power cut).
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error,
                         const SafeFileOptions& options = SafeFileOptions());

// True for a name that WriteFileAtomically gives its temporary files.
bool IsSafeFileTemporaryName(const std::string& fileName);
