# oq_resources: the window's artwork and fonts, compiled in as named byte arrays.
# The name of each array is its file name with hyphens dropped and the dot turned
# into an underscore; OqResources.h declares every array and its size.
set(OQ_LIBERATION_FONT_DIR "/usr/share/fonts/truetype/liberation2"
    CACHE PATH "Folder of the Liberation Mono font files (Debian's fonts-liberation2)")

set(OQ_RESOURCE_FILES
    "${PROJECT_SOURCE_DIR}/resources/OQLogo.svg"
    "${PROJECT_SOURCE_DIR}/resources/new.png"
    "${PROJECT_SOURCE_DIR}/resources/history.png"
    "${PROJECT_SOURCE_DIR}/resources/settings.png"
    "${PROJECT_SOURCE_DIR}/resources/listen.png"
    "${PROJECT_SOURCE_DIR}/resources/continue.png"
    "${PROJECT_SOURCE_DIR}/resources/retry.png"
    "${PROJECT_SOURCE_DIR}/resources/trash.png"
    "${PROJECT_SOURCE_DIR}/resources/error.png"
    "${OQ_LIBERATION_FONT_DIR}/LiberationMono-Regular.ttf"
    "${OQ_LIBERATION_FONT_DIR}/LiberationMono-Bold.ttf"
    "${OQ_LIBERATION_FONT_DIR}/LiberationMono-Italic.ttf"
    "${OQ_LIBERATION_FONT_DIR}/LiberationMono-BoldItalic.ttf")

set(OQ_RESOURCE_DIR "${CMAKE_BINARY_DIR}/generated/resources")
set(OQ_RESOURCE_SOURCES)
set(OQ_RESOURCE_DECLARATIONS)
foreach(resource IN LISTS OQ_RESOURCE_FILES)
    if(NOT EXISTS "${resource}")
        message(FATAL_ERROR "Resource ${resource} is missing (scripts/setup installs the fonts)")
    endif()
    get_filename_component(file_name "${resource}" NAME)
    string(REPLACE "-" "" array_name "${file_name}")
    string(REPLACE "." "_" array_name "${array_name}")
    set(source "${OQ_RESOURCE_DIR}/${array_name}.cpp")
    add_custom_command(
        OUTPUT "${source}"
        COMMAND "${CMAKE_COMMAND}" -DINPUT=${resource} -DOUTPUT=${source} -DNAME=${array_name}
                -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake"
        DEPENDS "${resource}" "${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake"
        COMMENT "Embedding ${file_name}"
        VERBATIM)
    list(APPEND OQ_RESOURCE_SOURCES "${source}")
    string(APPEND OQ_RESOURCE_DECLARATIONS
        "    extern const unsigned char ${array_name}[];\n    extern const int ${array_name}Size;\n")
endforeach()

file(CONFIGURE OUTPUT "${OQ_RESOURCE_DIR}/OqResources.h" CONTENT
"#pragma once

/** The files compiled into the library, each as a byte array followed by one zero byte
    that its size does not count. Constant data: safe to read from any thread. */
namespace oq::resources
{
@OQ_RESOURCE_DECLARATIONS@} // namespace oq::resources
" @ONLY)

add_library(oq_resources STATIC ${OQ_RESOURCE_SOURCES})
target_include_directories(oq_resources PUBLIC "${OQ_RESOURCE_DIR}")
set_target_properties(oq_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
