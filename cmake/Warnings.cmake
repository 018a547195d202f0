# Warnings for the project's own targets (JUCE's module code is built without them).
add_library(oq_warnings INTERFACE)
target_compile_options(oq_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wunused -Wnull-dereference -Wdouble-promotion -Wformat=2)
