#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace oqfuzz
{

/** The fuzzer's bytes as the library decodes a reply or a file: UTF-8 when they are
    valid UTF-8, else Windows-1252, as JUCE's streams make text of bytes. */
inline juce::String textOf (const std::uint8_t* data, std::size_t size)
{
    return juce::String::createStringFromData (data, static_cast<int> (size));
}

} // namespace oqfuzz
