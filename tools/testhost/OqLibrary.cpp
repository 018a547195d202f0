/*
 * Loads the library and fills in its function pointers in the constructor, which throws at the
 * first failure, so a constructed object has them all.
 */
#include "OqLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace oqhost
{
namespace
{
    template <typename Function>
    void resolve (void* handle, const char* name, Function& function)
    {
        // Function is deduced from the member passed in, so the untyped address takes on the type
        // declared in liboq.h.
        function = reinterpret_cast<Function> (::dlsym (handle, name));

        if (function == nullptr)
            throw std::runtime_error (std::string ("liboq does not export ") + name);
    }
} // namespace

// RTLD_NOW makes unresolved functions fail here and not at their first call.
OqLibrary::OqLibrary (const std::string& path)
    : handle (::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (handle == nullptr)
        throw std::runtime_error (std::string ("cannot load liboq: ") + ::dlerror());

    resolve (handle, "GetOqAbiVersionRange", getOqAbiVersionRange);
    resolve (handle, "CreateApi", createApi);
    resolve (handle, "ReleaseApi", releaseApi);
    resolve (handle, "CreateAssistantServer", createAssistantServer);
    resolve (handle, "ReleaseAssistantServer", releaseAssistantServer);
    resolve (handle, "OqPumpMessages", pumpMessages);
    resolve (handle, "OqGetMessageFds", getMessageFds);
}

} // namespace oqhost
