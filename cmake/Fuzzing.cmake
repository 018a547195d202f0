# OQ_FUZZ: instruments every target for libFuzzer (clang only) and builds the fuzz
# targets of tests/fuzz. Meant together with OQ_SANITIZE=address (scripts/fuzz).
option(OQ_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(OQ_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "OQ_FUZZ needs clang")
    endif()

    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
