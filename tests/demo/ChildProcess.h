#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace oqtest
{

/** A program run as a child process, found on PATH unless the name holds a '/'. Its input
    is /dev/null; each pair of `descriptors` hands the parent's descriptor (first) to the
    child as the second; output without a pair goes to /dev/null. `environment` entries
    ("NAME=value") are added to, or replace those of, this process's environment. A child
    still running when the object goes is ended with SIGTERM. */
class ChildProcess
{
public:
    ChildProcess (const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  const std::vector<std::pair<int, int>>& descriptors = {});
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    bool hasStarted() const { return pid > 0; }

    /** Sends the child a signal; nothing once it was waited for. */
    void signal (int number);

    /** Waits for the child's end: its exit status, 128 + the signal that ended it, or -1
        when it never started or was waited for already. */
    int waitForExit();

private:
    pid_t pid = -1;
};

/** Everything a descriptor yields until its end, or until `timeoutMs` passes. */
std::string readUntilEnd (int descriptor, int timeoutMs);

} // namespace oqtest
