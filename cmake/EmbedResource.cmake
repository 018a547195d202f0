# Writes OUTPUT, a C++ source holding the bytes of INPUT as the array NAME and its size.
# Run in script mode: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P EmbedResource.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(file_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
"// Generated from ${file_name}; do not edit.
#include \"OqResources.h\"

namespace oq::resources
{
const unsigned char ${NAME}[] = { ${bytes}0 };
const int ${NAME}Size = ${size};
} // namespace oq::resources
")
