# The warnings every target of ours compiles with, as one target that each of them links. The
# headers of Qt, GMime, GLib and GoogleTest come in through imported targets, so as system headers
# whose warnings do not count; the code that moc and uic write passes the set as it is.
# ZEPTORA_WERROR makes the warnings errors (the default preset, which the test command builds).
option(ZEPTORA_WERROR "Treat compiler warnings as errors" OFF)

add_library(zeptora_warnings INTERFACE)
target_compile_options(zeptora_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor
    -Woverloaded-virtual $<$<BOOL:${ZEPTORA_WERROR}>:-Werror>)
