// Texts the host plug-in hands over: names, settings and presets, in any bytes.

#include "assistant/HostText.h"

#include <limits>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size); // NUL-terminated, as from a host

    const auto decoded = oq::textFromHost (text.c_str());

    if (! juce::CharPointer_UTF8::isValidString (decoded.toRawUTF8(), std::numeric_limits<int>::max()))
        __builtin_trap();

    oq::isJsonObject (oq::jsonFromHost (text.c_str()));
    return 0;
}
