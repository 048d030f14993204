# The release this source makes, as its newest changelog entry gives it: the version must be the
# project's (the one CPack puts in the package); the entry's time dates the manual pages and the
# AppStream release, so a rebuild of the same source makes the same files.
set(ZEPTORA_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
foreach(field Version Timestamp)
    execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${ZEPTORA_CHANGELOG} -S ${field}
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(changelog_${field} "${value}")
endforeach()
if(NOT changelog_Version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "The newest entry of packaging/changelog is version ${changelog_Version}, "
                        "the project is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
set(ZEPTORA_RELEASE_EPOCH ${changelog_Timestamp})
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${ZEPTORA_RELEASE_EPOCH})
string(TIMESTAMP ZEPTORA_RELEASE_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZEPTORA_CHANGELOG})
