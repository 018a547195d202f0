#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace oq
{

/** The ports that the sign-in's redirect may name, tried in ascending order. */
constexpr int firstLoopbackPort = 49152;
constexpr int lastLoopbackPort = 49161;

/** Binds listenSocket to the first port of the range that this process can listen on at
    127.0.0.1, that nothing answers on [::1], and that passes a self-test through the
    new listener; returns it with the socket left listening. Returns -1, with the socket
    closed, when no port qualifies or shouldStop returns true (asked between ports).
    Takes up to about 3 seconds per port. Runs on the sign-in thread. */
int chooseLoopbackPort (juce::StreamingSocket& listenSocket, const std::function<bool()>& shouldStop);

} // namespace oq
