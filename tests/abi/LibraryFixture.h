#pragma once

#include "OqLibrary.h"

namespace oqtest
{

/** liboq.so as the host plug-in sees it, loaded once per test process. */
inline const oqhost::OqLibrary& liboq()
{
    static const oqhost::OqLibrary library (OQ_LIBRARY_PATH);
    return library;
}

} // namespace oqtest
