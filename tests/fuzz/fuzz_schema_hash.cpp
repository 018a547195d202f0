// The host's parameter schema, hashed as the assistant sends it.

#include "FuzzInput.h"

#include "assistant/SchemaHash.h"
#include "common/JsonParse.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto schema = oq::parseJsonOrVoid (oqfuzz::textOf (data, size));

    // The hash depends on the schema alone.
    if (oq::computeSchemaHash (schema) != oq::computeSchemaHash (schema))
        __builtin_trap();

    return 0;
}
