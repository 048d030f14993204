# The Debian package: cpack -G DEB (or cpack --preset deb) packs what cmake --install installs, under /usr.
set(CPACK_PACKAGE_NAME zeptora)
set(CPACK_PACKAGE_VENDOR Zeptora)
# The maker's address, as the About box gives it (common/Maker.h).
set(CPACK_PACKAGE_CONTACT "Zeptora <zeptora@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop reminder in the notification area")
# The long description in lines of a Debian control file's width.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Zeptora keeps up to 24 daily events. At an event's time it starts a program,\n"
    "plays a sound, puts a telephone number on the clipboard, pops up a note that\n"
    "can be edited and snoozed, or mails the note with its companion zptmail. Its\n"
    "icon's tip counts down to the next event.")
set(CPACK_STRIP_FILES ON)
# That strip (the one of cmake --install --strip) takes the symbols and the debug information; the
# compiler's .comment and .note sections go too, as dh_strip takes them off Debian's own packages.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(binary ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zeptora> ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zptmail>)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps lists the libraries the programs link (Qt 6, GMime);
# libcanberra is opened at run time on the first sound, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libcanberra0)
# xdg-open opens the help page and documents named in events; the theme has the beep's sound.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, sound-theme-freedesktop")

include(CPack)
