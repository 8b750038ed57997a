# The single-file program yew-single: every subsystem compiled in once more, with plain
# allocation, no trace channel and the direct text-video back-end, in one static executable.
#
# Files named NAME_dos.cpp belong to this form only (yew_sources leaves them out of the normal
# targets); each replaces its counterpart of the normal form, NAME_os2.cpp or NAME.cpp.

file(GLOB SINGLE_DOS_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/*_dos.cpp)
set(SINGLE_SRC ${CONS32_SRC} ${CONS32DOS_SRC} ${COMMON_SRC} ${PLATFORM_SRC} ${LISTER_SRC}
    ${CMAKE_SOURCE_DIR}/src/lister/export/textview_so.cpp ${FILER_SRC} ${SINGLE_DOS_SRC})
foreach(dos ${SINGLE_DOS_SRC})
  string(REGEX REPLACE "_dos\\.cpp$" "_os2.cpp" os2 ${dos})
  string(REGEX REPLACE "_dos\\.cpp$" ".cpp" plain ${dos})
  list(REMOVE_ITEM SINGLE_SRC ${os2} ${plain})
endforeach()
list(FILTER SINGLE_SRC EXCLUDE REGEX "/main_dos\\.cpp$")
# The trace stub never opens the queue.
list(FILTER SINGLE_SRC EXCLUDE REGEX "/tracequeue\\.cpp$")

# Everything but main, as an archive the program and its tests link.
add_library(yew_single_core STATIC ${SINGLE_SRC})
target_compile_definitions(yew_single_core PUBLIC YEW_PLAIN_ALLOC)
target_include_directories(yew_single_core PRIVATE ${CURSES_INCLUDE_DIRS})

add_executable(yew-single ${CMAKE_SOURCE_DIR}/src/filer/main_dos.cpp)
if(YEW_SANITIZE OR YEW_FUZZ)
  # The sanitizers' run-times cannot be linked statically.
  target_link_libraries(yew-single PRIVATE yew_single_core ${CURSES_LIBRARIES})
else()
  # By name so that -static takes libncursesw.a and libtinfo.a.
  target_link_libraries(yew-single PRIVATE yew_single_core ncursesw tinfo)
  target_link_options(yew-single PRIVATE -static)
endif()

# Tests of the single-file form: tests/single/test_*.cpp, linked with its archive.
find_package(GTest REQUIRED)
file(GLOB SINGLE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/single/test_*.cpp)
foreach(src ${SINGLE_TESTS})
  get_filename_component(name ${src} NAME_WE)
  set(target single_${name})
  add_executable(${target} ${src} ${CMAKE_SOURCE_DIR}/tests/support/testmain.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE yew_single_core ${CURSES_LIBRARIES} GTest::gtest)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES TIMEOUT 300
    ENVIRONMENT "YEW_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endforeach()
