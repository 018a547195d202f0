# Compiler caching: a rebuild on a machine that has built before costs seconds.
find_program(OQ_CCACHE ccache)
if(OQ_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${OQ_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${OQ_CCACHE}")
endif()
