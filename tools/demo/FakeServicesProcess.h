#pragma once

#include <string>
#include <vector>

namespace oqdemo
{

/** The fake web services as a child process, started with the given arguments. The child
    stops when this object is destroyed (its standard input closes). What it prints after
    its first line can be read as it comes. */
class FakeServicesProcess
{
public:
    FakeServicesProcess (const std::string& programPath, const std::vector<std::string>& arguments);
    ~FakeServicesProcess();

    FakeServicesProcess (const FakeServicesProcess&) = delete;
    FakeServicesProcess& operator= (const FakeServicesProcess&) = delete;

    /** False when the program did not start or did not report where it listens. */
    bool isServing() const { return ! baseUrl.empty(); }

    /** The base URL of all three services, e.g. "http://127.0.0.1:40123". */
    const std::string& getBaseUrl() const { return baseUrl; }

    /** The lines printed since the last call, without their line breaks; never waits. */
    std::vector<std::string> takeLines();

private:
    int child = -1;
    int stdinPipe = -1;
    int stdoutPipe = -1;
    std::string baseUrl;
    std::string unfinishedLine;

    bool readAvailable (int timeoutMs);
};

} // namespace oqdemo
