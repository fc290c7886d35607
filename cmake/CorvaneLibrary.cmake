# corvane_add_library(<name> [DEPS <targets>...])
# One static library for every .cpp of the current source folder; an interface
# library while the folder has no sources yet.
#
# Headers are included as "<folder>/<file>.h". A library's include path holds
# only its own folder (through a link in the build tree) and, through DEPS,
# the folders of the libraries below it, so an include that points up a
# layer does not build.
function(corvane_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB extras CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(include_root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${include_root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
  if(sources)
    add_library(${name} STATIC ${sources} ${extras})
    target_include_directories(${name} PUBLIC ${include_root})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# corvane_add_test(<name> [SOUND] SOURCES <files>... [DEPS <targets>...] [LABELS <labels>...])
# Tests run with real widgets on the offscreen platform and find the built
# engine library, modules and helper programs through CORVANE_BIN_DIR.
#
# SOUND: the test plays into or records from the shared test sound server's
# null sink; such tests run one at a time, so no test hears another's audio.
# They carry the label "sound": scripts/test.d/pipewire.sh runs them once more
# (ctest -L sound) against PipeWire.
#
# LABELS: more labels for every case of the program. "timing" marks the
# programs that wait for something or measure time; they are the ones looped
# on two busy cores (ctest -L timing --repeat until-fail:20).
function(corvane_add_test name)
  cmake_parse_arguments(ARG "SOUND" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  # The shared precompiled header (cmake/CorvanePch.cmake): with Qt for the
  # tests of src/, without for the engines' own.
  set(kind std)
  foreach(dep ${ARG_DEPS})
    if(dep MATCHES "^Qt6::" OR dep IN_LIST CORVANE_QT_LIBRARIES)
      set(kind qt)
    endif()
  endforeach()
  if(kind STREQUAL qt)
    # The Qt header holds Qt Widgets, also for a test on Qt Core alone.
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  endif()
  set_target_properties(${name} PROPERTIES CORVANE_PCH_KIND ${kind})
  set_property(GLOBAL APPEND PROPERTY CORVANE_TESTS ${name})
  # The environment goes through env(1): a list in the ENVIRONMENT property
  # does not survive test discovery.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;QT_QPA_PLATFORM=offscreen;CORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  set(labels ${ARG_LABELS})
  set(properties)
  if(ARG_SOUND)
    list(APPEND labels sound)
    list(APPEND properties PROPERTIES RESOURCE_LOCK sound_server)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_cases ${properties})
  if(labels)
    # Set once the cases are known: a list of labels does not survive the
    # discovery's PROPERTIES.
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_file}
      "if(${name}_cases)\n  set_tests_properties(\${${name}_cases} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  endif()
endfunction()

# corvane_moc_where_needed(<folder>)
# Turns AUTOMOC off for every target of <folder> and below whose own sources
# declare no Q_OBJECT, Q_GADGET or Q_NAMESPACE. Without this each Qt target
# compiles a generated, empty moc source of its own with its precompiled
# header, about a second each.
function(corvane_moc_where_needed folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(type ${target} TYPE)
    if(NOT automoc OR type STREQUAL INTERFACE_LIBRARY)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(needed FALSE)
    set(files)
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
      if(path MATCHES "\\.(h|hpp|cpp)$")
        # AUTOMOC also reads the header beside each source.
        string(REGEX REPLACE "\\.cpp$" ".h" header ${path})
        list(APPEND files ${path} ${header})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES files)
    foreach(path ${files})
      if(EXISTS ${path})
        file(STRINGS ${path} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(hits)
          set(needed TRUE)
          break()
        endif()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub ${folders})
    corvane_moc_where_needed(${sub})
  endforeach()
endfunction()
