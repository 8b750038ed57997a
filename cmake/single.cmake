# The single-file program yew-single: every subsystem compiled in once more, with plain
# allocation, no trace channel and the direct text-video back-end, in one static executable.
# It takes the shared source lists of CMakeLists.txt and its own form files in place of yew's.
set(SINGLE_SRC
    ${CONS32_SRC}
    ${CONS32DOS_SRC}
    ${COMMON_SRC}
    ${PLATFORM_SRC}
    ${LISTER_SRC}
    ${FILER_SRC}
    src/common/trace_single.cpp
    src/filer/form_single.cpp
    src/lister/export/textview_so.cpp
    src/lister/form_single.cpp
)

# Everything but main, as an archive the program and its tests link.
add_library(yew_single_core STATIC ${SINGLE_SRC})
target_compile_definitions(yew_single_core PUBLIC YEW_PLAIN_ALLOC)
target_include_directories(yew_single_core PRIVATE ${CURSES_INCLUDE_DIRS})

add_executable(yew-single src/filer/main_single.cpp)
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
