// What a local program or the browser sends to the sign-in's redirect port, as it arrives:
// the input's first byte says where the bytes after it are cut into reads.

#include "signin/RedirectRequest.h"

#include <vector>

namespace
{
const juce::String state ("attempt-state");
constexpr std::size_t maxBytes = 16384;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto chunk = (std::size_t) data[0] + 1;
    const auto* bytes = reinterpret_cast<const char*> (data + 1);
    std::vector<char> arrived;
    oq::RedirectRequestBytes reading;

    for (std::size_t at = 0; at < size - 1 && reading.kind == oq::RedirectRequestBytes::Kind::incomplete; at += chunk)
    {
        arrived.insert (arrived.end(), bytes + at, bytes + juce::jmin (size - 1, at + chunk));
        reading = oq::readRedirectRequestBytes (arrived.data(), arrived.size(), maxBytes);
    }

    if (reading.kind != oq::RedirectRequestBytes::Kind::complete)
        return 0;

    const auto request = oq::judgeRedirectRequest (reading.requestLine, state, 49152);

    // Only a request that carries the attempt's state is taken as its redirect.
    if (request.kind != oq::RedirectRequest::Kind::foreign && ! reading.requestLine.contains ("state=" + state))
        __builtin_trap();

    return 0;
}
