# Man pages (installed compressed) and the Debian package made by CPack:
#   cmake --build build --target package     ->  build/yew_VERSION_amd64.deb
# The package holds what `cmake --install` puts under /usr: the programs, their libraries, the
# default yew.cfg beside the programs, the man pages and the shell functions. Its dependencies
# come from dpkg-shlibdeps (package dpkg-dev).

set(YEW_VERSION 0.04)

# The man pages are compressed as they are installed, so an install needs no build step of theirs
# (scripts/run builds only yew).
install(CODE "
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/man/man1\")
  file(MAKE_DIRECTORY \"\${dir}\")
  foreach(page yew.1 yewtrace.1)
    message(STATUS \"Installing: \${dir}/\${page}.gz\")
    execute_process(COMMAND gzip -9n -c \"${CMAKE_SOURCE_DIR}/man/\${page}\"
                    OUTPUT_FILE \"\${dir}/\${page}.gz\" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"gzip \${page}: \${rc}\")
    endif()
  endforeach()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME yew)
set(CPACK_PACKAGE_VERSION ${YEW_VERSION})
set(CPACK_PACKAGE_VENDOR "YEW")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode file manager and file viewer")
set(CPACK_PACKAGE_DESCRIPTION
    "A full-screen file manager for terminals: a panel of names in columns, sorting, file\n"
    "specifications, copy, move, rename and delete, and a viewer for files and piped input\n"
    "in text, hex and dump layouts with searches, marks and bookmarks.")
set(CPACK_PACKAGE_CONTACT "YEW maintainers <yew@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)   # yew_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own libraries are found by the programs' run path, not by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zsh | fish")
set(CPACK_STRIP_FILES ON)
include(CPack)
