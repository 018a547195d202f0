/*
 * Polls flock, which has no timeout of its own, until it gets the lock or the deadline passes;
 * callers learn which from isHeld.
 */
#include "platform/ProcessFileLock.h"

#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/file.h>

namespace oq::platform
{

namespace
{
    int openLockFile (const juce::File& lockFile)
    {
        createPrivateFolder (lockFile.getParentDirectory());
        return ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    }
} // namespace

ProcessFileLock::ProcessFileLock (const juce::File& lockFile, int timeoutMs)
    : descriptor (openLockFile (lockFile))
{
    if (descriptor.fd < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The lock is tried before the clock is read, so a timeoutMs of 0 still takes a free lock.
    while (! (held = ::flock (descriptor.fd, LOCK_EX | LOCK_NB) == 0) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
}

ProcessFileLock::~ProcessFileLock()
{
    // Runs before the descriptor member closes the file. The file itself stays, so later holders
    // lock the same one.
    if (held)
        ::flock (descriptor.fd, LOCK_UN);
}

} // namespace oq::platform
