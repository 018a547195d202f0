# JUCE's modules, compiled once into one static, position-independent target that the
# library, the tests and the tools share. Debian's JUCE leaves the system libraries
# out of its module targets, so they are linked here through pkg-config.
pkg_check_modules(OQ_SYSTEM_LIBS REQUIRED IMPORTED_TARGET libcurl libpng libjpeg zlib freetype2)

add_library(oq_juce STATIC)

target_link_libraries(oq_juce
    PRIVATE
        juce::juce_core
        juce::juce_cryptography
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
    PUBLIC
        PkgConfig::OQ_SYSTEM_LIBS
        Threads::Threads
        ${CMAKE_DL_LIBS})

target_compile_definitions(oq_juce
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_XRANDR=1
        JUCE_USE_XINERAMA=1
        JUCE_USE_XSHM=1
        JUCE_USE_XRENDER=0
        JUCE_USE_XCURSOR=1
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_CATCH_UNHANDLED_EXCEPTIONS=0
        JUCE_LOG_ASSERTIONS=0
        $<$<CONFIG:Debug>:DEBUG=1>)

# Everything that links oq_juce sees the module headers and the definitions above,
# but compiles none of the module sources itself.
target_include_directories(oq_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:oq_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(oq_juce INTERFACE
    $<TARGET_PROPERTY:oq_juce,COMPILE_DEFINITIONS>)

# JUCE is third-party code: its own warnings are not ours to fix. Line tables are
# enough for sanitizer and debugger traces through it, and keep its large unity
# sources from needing gigabytes each to compile.
target_compile_options(oq_juce PRIVATE -w -g1)

# JUCE copies empty memory blocks with memcpy (nullptr, nullptr, 0) (every copy of a URL
# without post data does), and its JSON parser lets an integer literal of more than
# eighteen digits wrap around int64; UBSan reports both. Neither harms memory, and
# neither is ours to change.
if(OQ_SANITIZE STREQUAL "address")
    target_compile_options(oq_juce PRIVATE -fno-sanitize=nonnull-attribute,signed-integer-overflow)
endif()

set_target_properties(oq_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden)
