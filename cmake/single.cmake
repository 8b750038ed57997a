# The single-file program yew-single: every subsystem compiled in once more, with plain
# allocation, no trace channel and the direct text-video back-end, in one static executable.
# It takes the shared source lists of CMakeLists.txt and its own form files in place of yew's.
set(SINGLE_SRC
    ${CONS32_SRC}
    ${CONS32DOS_SRC}
    ${COMMON_SRC}
    ${SETTINGS_SRC}
    ${PLATFORM_SRC}
    ${SEARCH_SRC}
    ${LISTER_SRC}
    ${FILER_SRC}
    src/common/trace_single.cpp
    src/filer/panelform_single.cpp
    src/lister/export/textview_so.cpp
    src/lister/viewform_single.cpp
)

# Everything but main, as an archive the program and its tests link.
add_library(yew_single_core STATIC ${SINGLE_SRC})
target_compile_definitions(yew_single_core PUBLIC YEW_PLAIN_ALLOC)
target_include_directories(yew_single_core PRIVATE ${CURSES_INCLUDE_DIRS})
target_link_libraries(yew_single_core PUBLIC yew_options re2 ${LISTER_LIBS} Threads::Threads)

add_executable(yew-single src/filer/main_single.cpp)
if(YEW_SANITIZE OR YEW_FUZZ)
  # The sanitizers' run-times cannot be linked statically.
  target_link_libraries(yew-single PRIVATE yew_single_core ${CURSES_LIBRARIES})
else()
  # By name so that -static takes libncursesw.a and libtinfo.a.
  target_link_libraries(yew-single PRIVATE yew_single_core ncursesw tinfo)
  target_link_options(yew-single PRIVATE -static)
  # A static program has no run path to set when it is installed.
  set_target_properties(yew-single PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "")
endif()
