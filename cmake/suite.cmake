# suite_automoc(<target> <files>...): moc runs only for targets whose own
# files declare Qt meta-objects; AUTOMOC on every target costs a scan and an
# extra build step each.
function(suite_automoc target)
  foreach(f IN LISTS ARGN)
    if(EXISTS ${f})
      file(STRINGS ${f} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(hits)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
        return()
      endif()
    endif()
  endforeach()
endfunction()

# suite_library(<target> [QT] [DEPS ...]): a static library of every .cpp in
# the calling folder (not tests/), public include root at the repository top.
function(suite_library target)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${target} STATIC ${srcs} ${hdrs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  suite_automoc(${target} ${srcs} ${hdrs})
endfunction()

# suite_test(<target> <source> DEPS ...): one test program, a CTest entry run
# from the build tree with the offscreen Qt platform. Test code compiles at -Og:
# it is a third of the build, and what it drives (the libraries) stays at -O2.
function(suite_test t src)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(${t} ${src})
  set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${NCSUITE_TEST_DIR})
  target_compile_options(${t} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  suite_automoc(${t} ${src})
  target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${t} PRIVATE ${A_DEPS} suite_testsupport GTest::gtest GTest::gmock)
  add_test(NAME ${t} COMMAND ${t})
  set_tests_properties(${t} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DISPLAY=;NCSUITE_UI_CAPTION_CHECK=1;NCSUITE_SCREENSHOTS=${NCSUITE_SCREENSHOT_DIR};NCSUITE_BUILD_DIR=${CMAKE_BINARY_DIR};NCSUITE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 300)
endfunction()

# suite_tests(<prefix> DEPS ...): one test program per tests/*.cpp, named
# <prefix>_<file name>.
function(suite_tests prefix)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    suite_test(${prefix}_${name} ${src} DEPS ${A_DEPS})
  endforeach()
endfunction()

# suite_built_paths(<target> <NAME> <built target> ...): each NAME a compile
# definition holding where the built target lies below the build root; code
# asks testkit::Built(NAME) at run time. An absolute path in a definition would
# make every clone at another place miss the compiler cache.
function(suite_built_paths target)
  set(defs)
  while(ARGN)
    list(POP_FRONT ARGN name built)
    list(APPEND defs "${name}=\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:${built}>,${CMAKE_BINARY_DIR}>\"")
  endwhile()
  target_compile_definitions(${target} PRIVATE ${defs})
endfunction()

# suite_deps(<var> <target>...): the named targets that exist so far (layers
# join the build as they get code).
function(suite_deps var)
  set(out)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      list(APPEND out ${t})
    endif()
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# suite_bench(<name> DEPS ...): bench/bench_<name>.cpp linked with Google Benchmark.
function(suite_bench name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_SOURCE_DIR}/bench/bench_${name}.cpp)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  suite_automoc(bench_${name} ${CMAKE_SOURCE_DIR}/bench/bench_${name}.cpp)
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# suite_plugin(<target> OUTPUT_NAME <file base> DIRECTORY <folder under bin>
#              SOURCES ... DEPS ...): a plugin library (<file base>.so, no
# "lib" prefix) that the host loads by the absolute path of its registration.
# Symbols stay hidden, so each plugin keeps its own copy of the libraries it
# links (and of their state); only the NcSuite* entry points are exported.
function(suite_plugin target)
  cmake_parse_arguments(A "" "OUTPUT_NAME;DIRECTORY" "SOURCES;DEPS" ${ARGN})
  add_library(${target} MODULE ${A_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${A_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${NCSUITE_BIN_DIR}/${A_DIRECTORY})
  suite_automoc(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()

# Static libraries compile in batches: each batch is one translation unit that
# includes up to NCSUITE_UNITY_BATCH of the library's sources by their path
# below the checkout, so the Qt headers are parsed once per batch rather than
# once per file (a library builds in about a third of the time). CMake's own
# unity build names the sources by absolute path, which would miss the
# compiler cache in a clone at another place. Sources that include their own
# moc output or carry their own compile settings stay single; a target opts
# out with the property SUITE_NO_UNITY.
set(NCSUITE_UNITY_BATCH 8 CACHE STRING "Sources per compiled batch of a library (1: each file alone)")

function(suite_unity target)
  get_target_property(type ${target} TYPE)
  get_target_property(skip ${target} SUITE_NO_UNITY)
  if(NOT type STREQUAL "STATIC_LIBRARY" OR skip OR NCSUITE_UNITY_BATCH LESS 2)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  get_target_property(sdir ${target} SOURCE_DIR)
  get_target_property(bdir ${target} BINARY_DIR)
  set(batchable_plain)
  set(batchable_window)
  foreach(s IN LISTS srcs)
    if(NOT s MATCHES "\\.cpp$" OR s MATCHES "\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${s})
      set(s ${sdir}/${s})
    endif()
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${s} generated)
    if(generated OR NOT EXISTS ${s})
      continue()
    endif()
    file(STRINGS ${s} ownmoc REGEX "#include \"[^\"]*\\.moc\"" LIMIT_COUNT 1)
    # a source with its own compile settings keeps them by compiling alone
    set(own)
    foreach(p COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(v ${s} TARGET_DIRECTORY ${target} ${p})
      if(v)
        set(own 1)
      endif()
    endforeach()
    if(ownmoc OR own)
      continue()
    endif()
    # A batch is one archive member: a program that needs one of its sources
    # links them all. Window code goes in batches of its own, so a program
    # without windows still links no widget library.
    string(REGEX REPLACE "\\.cpp$" ".h" header ${s})
    set(scan ${s})
    if(EXISTS ${header})
      list(APPEND scan ${header})
    endif()
    set(family plain)
    foreach(f IN LISTS scan)
      file(STRINGS ${f} hit LIMIT_COUNT 1 REGEX "${NCSUITE_WINDOW_INCLUDE}")
      if(hit)
        set(family window)
      endif()
    endforeach()
    list(APPEND batchable_${family} ${s})
  endforeach()
  set(unity)
  set(batchable)
  set(b 0)
  foreach(family plain window)
    set(members ${batchable_${family}})
    list(LENGTH members n)
    if(n LESS 2)
      continue()
    endif()
    list(APPEND batchable ${members})
    # as many batches as needed, filled evenly
    math(EXPR batches "(${n} + ${NCSUITE_UNITY_BATCH} - 1) / ${NCSUITE_UNITY_BATCH}")
    math(EXPR per "(${n} + ${batches} - 1) / ${batches}")
    foreach(from RANGE 0 ${n} ${per})
      if(from EQUAL n)
        break()
      endif()
      list(SUBLIST members ${from} ${per} part)
      set(content "")
      foreach(s IN LISTS part)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${s})
        string(APPEND content "#include \"${rel}\"\n")
      endforeach()
      set(file ${bdir}/${target}_batch_${b}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
      list(APPEND unity ${file})
      math(EXPR b "${b} + 1")
    endforeach()
  endforeach()
  if(NOT unity)
    return()
  endif()
  set_source_files_properties(${batchable} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${unity})
endfunction()

# What marks window code for suite_unity: an include of the widget or GUI
# toolkit, of the window layers, or of a form.
set(NCSUITE_WINDOW_INCLUDE
    "#include [<\"](Qt(Widgets|Gui)/|Q(Widget|Dialog|MainWindow|MessageBox|Application|GuiApplication|Action|Menu|MenuBar|ToolBar|StatusBar|Painter|Pixmap|Image|Icon|Font|Color|Label|LineEdit|PushButton|CheckBox|ComboBox|TreeWidget|TreeView|TableView|TableWidget|ListWidget|FileDialog|Layout|BoxLayout|GridLayout|HBoxLayout|VBoxLayout|FormLayout|Splitter|TabWidget|ScrollArea|Frame)[>\"]|platform/(ui|window)/|[a-z]+/frm)")

# suite_unity_tree(<dir>): suite_unity() for every target of dir and below.
function(suite_unity_tree dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    suite_unity(${t})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    suite_unity_tree(${d})
  endforeach()
endfunction()

# suite_installation_tree(<target> <dir>): <target> depends on everything of
# dir and below that the build lays out in bin/ (programs, plugins, the
# resource copies), not on the tests, their helpers (build/tests/,
# bin/tests/) or the benchmarks. So a new program or add-in joins by where
# it lands, with no list to keep.
function(suite_installation_tree target dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    set(out)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(out ${t} RUNTIME_OUTPUT_DIRECTORY)
    elseif(type STREQUAL "MODULE_LIBRARY")
      get_target_property(out ${t} LIBRARY_OUTPUT_DIRECTORY)
    elseif(type STREQUAL "UTILITY" AND t MATCHES "^resources_")
      set(out ${NCSUITE_BIN_DIR})
    else()
      continue()
    endif()
    if(NOT out)
      set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    endif()
    set(bin_tests ${NCSUITE_BIN_DIR}/tests)
    cmake_path(IS_PREFIX NCSUITE_BIN_DIR "${out}" NORMALIZE in_bin)
    cmake_path(IS_PREFIX bin_tests "${out}" NORMALIZE in_bin_tests)
    if(in_bin AND NOT in_bin_tests)
      add_dependencies(${target} ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    suite_installation_tree(${target} ${d})
  endforeach()
endfunction()
