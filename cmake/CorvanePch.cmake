# Precompiled headers and the test programs' compile flags. Most of the build
# time is spent parsing Qt, GoogleTest and the standard library again in every
# translation unit, so each group of targets with the same flags shares one
# precompiled header. They hold system, Qt, GoogleTest and standard headers
# only: a header of ours in them would reach targets of a layer below. CMake
# compiles their users with -Winvalid-pch, so a header whose flags do not fit
# shows as a warning rather than a silent parse of every header again.

# The libraries of src/, all on Qt Widgets.
set(CORVANE_QT_LIBRARIES resources platform support config engine controls pages app)

set(CORVANE_PCH_STD
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstdio>
  <cstdlib> <cstring> <functional> <map> <memory> <mutex> <string> <thread>
  <utility> <vector>)
set(CORVANE_PCH_QT
  <QApplication> <QComboBox> <QFont> <QLabel> <QLineEdit> <QPainter> <QPointer>
  <QProcess> <QPushButton> <QString> <QThread> <QTimer> <QWidget>)

# Test code is compiled unoptimised with line tables (-O0 -g1): its speed
# does not matter, a failing assertion still names its line, and it compiles
# in about two thirds of the time of -O1 (fortified libc calls want an
# optimising compiler, so they are off in test code). The product code under
# test keeps its flags, in its libraries and where a test compiles one of its
# sources itself (the build type's flags again after the test's).
#
# In the AddressSanitizer tree the test programs' own code is not
# instrumented, which halves its compile time: the product code they drive is,
# and the allocator's and leak checks cover the whole process. The thread
# sanitizer needs every access that crosses threads instrumented, so its tree
# builds the test code as the product.
set(CORVANE_TEST_OPTIONS -O0 -g1 -U_FORTIFY_SOURCE)
if(CORVANE_SANITIZE MATCHES "thread")
  set(CORVANE_TEST_OPTIONS "")
  set(CORVANE_PRODUCT_OPTIONS "")
elseif(CORVANE_SANITIZE)
  list(APPEND CORVANE_TEST_OPTIONS -fno-sanitize=all)
  set(CORVANE_PRODUCT_OPTIONS -fsanitize=${CORVANE_SANITIZE})
else()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  separate_arguments(CORVANE_PRODUCT_OPTIONS UNIX_COMMAND "${CMAKE_CXX_FLAGS_${build_type}}")
endif()

# The libraries of src/ (all on Qt Widgets) share the lowest one's header;
# the engines, without Qt, have one each.
function(corvane_product_pch)
  target_precompile_headers(resources PRIVATE ${CORVANE_PCH_STD} ${CORVANE_PCH_QT})
  foreach(library ${CORVANE_QT_LIBRARIES})
    if(library STREQUAL resources)
      continue()
    endif()
    if(TARGET ${library})
      target_precompile_headers(${library} REUSE_FROM resources)
    endif()
  endforeach()
  target_precompile_headers(MultiDnR PRIVATE ${CORVANE_PCH_STD} <pcap/pcap.h>)
  target_precompile_headers(corvane_net_core PRIVATE ${CORVANE_PCH_STD} <pcap/pcap.h>)
endfunction()

# Two hosts for the tests' headers: one with Qt for the tests of src/, one
# without for the engines' tests. A host is a program like the tests, so the
# code model flags (-fPIE) are the same.
function(corvane_test_pch_hosts)
  foreach(kind qt std)
    set(host corvane_test_pch_${kind})
    add_executable(${host} ${PROJECT_SOURCE_DIR}/tests/common/PchHost.cpp)
    target_link_libraries(${host} PRIVATE GTest::gtest)
    target_compile_options(${host} PRIVATE ${CORVANE_TEST_OPTIONS})
    set_target_properties(${host} PROPERTIES AUTOMOC OFF)
    set(headers <gtest/gtest.h> ${CORVANE_PCH_STD} <filesystem> <fstream> <set>)
    if(kind STREQUAL qt)
      target_link_libraries(${host} PRIVATE Qt6::Widgets)
      list(APPEND headers ${CORVANE_PCH_QT} <QElapsedTimer> <QImage> <QTemporaryDir>)
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endforeach()
endfunction()

# After all tests are defined: each test program gets the test flags and the
# header of its kind (every source of a target, generated ones too, must have
# the flags the header was built with: GCC can crash on a mismatch); product
# sources compiled into a test get no test header and the product's flags.
#
# Test programs link with gold where it is there: about half the time of the
# default linker for programs this size, and nothing of them is shipped.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold CORVANE_HAVE_GOLD)
function(corvane_test_flags)
  get_property(tests GLOBAL PROPERTY CORVANE_TESTS)
  foreach(test ${tests})
    target_compile_options(${test} PRIVATE ${CORVANE_TEST_OPTIONS})
    if(CORVANE_HAVE_GOLD)
      target_link_options(${test} PRIVATE -fuse-ld=gold)
    endif()
    get_target_property(kind ${test} CORVANE_PCH_KIND)
    target_precompile_headers(${test} REUSE_FROM corvane_test_pch_${kind})
    get_target_property(dir ${test} SOURCE_DIR)
    get_target_property(sources ${test} SOURCES)
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
      if(path MATCHES "\\.cpp$" AND NOT path MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
        set_source_files_properties(${path} TARGET_DIRECTORY ${test} PROPERTIES
          SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS "${CORVANE_PRODUCT_OPTIONS}")
      endif()
    endforeach()
  endforeach()
endfunction()
