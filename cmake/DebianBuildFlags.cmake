# Debian's build flags, as dpkg-buildflags gives them, with every hardening feature on: fortified
# functions, the strong stack protector, format checks, a read-only relocation table bound at start
# (-z relro -z now) and position-independent executables. The release builds (the run preset, which
# the deb workflow packs) and the default test build use them, so the tests check the programs the
# package ships. dpkg-buildflags also honours DEB_CXXFLAGS_APPEND and the other variables it reads.
option(ZEPTORA_DEBIAN_BUILDFLAGS "Compile and link with the flags of dpkg-buildflags, hardening included" OFF)

if(ZEPTORA_DEBIAN_BUILDFLAGS)
    find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        # Run in the source folder: its path is what -ffile-prefix-map takes off the debug information.
        execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                                ${DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        set(debian_${kind} "${flags}")
    endforeach()
    string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
    foreach(kind EXE SHARED MODULE)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${debian_LDFLAGS}")
    endforeach()
    message(STATUS "Debian build flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS} ${debian_LDFLAGS}")
endif()
