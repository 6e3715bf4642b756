# Helpers that declare a subsystem library, its GoogleTest executable and the
# shared media library that links them all.
#
# A subsystem directory's sources are found by glob so that work in one of its
# sub-folders never has to edit a build file shared with its neighbours.
# Sources under tests/ (unit tests) and testing/ (test helpers) are left out of
# the library.

set(RTC_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH RTC_ROOT)
set_property(GLOBAL PROPERTY RTC_SUBSYSTEM_LIBS "")

function(_rtc_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       ${dir}/*.cc ${dir}/*.cpp ${dir}/*.c)
  list(FILTER found EXCLUDE REGEX "/(tests|testing)/")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Compiles <target> in batches of sources when unity builds are on. Sources
# of one batch share a translation unit, so names at file scope must differ
# between them: a test file whose helpers clash with another's keeps them in a
# namespace named after the file. Diagnostic pragmas are fenced per source so
# one file's silenced warning stays its own. A source that cannot share a
# batch is marked SKIP_UNITY_BUILD_INCLUSION and compiled alone; sources
# that clash with some files but not others get a UNITY_GROUP source
# property (any name) and share batches only within their group.
#
# The batch files are written here rather than by CMake's UNITY_BUILD, which
# includes every source by its absolute path: __FILE__ (in every GoogleTest
# assertion) then holds the checkout folder, and ccache cannot reuse a batch
# compiled in another clone. Here a batch includes its sources by their path
# from the repository root (found through the root include directory), which
# ccache's CCACHE_BASEDIR makes the same in every clone.
function(rtc_unity target)
  if(NOT RTC_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  # Sources carrying a UNITY_GROUP property are batched only with sources of
  # the same group: files whose file-local names clash go in different
  # groups and never share a translation unit. Sources without one form the
  # default group, whose batches keep the plain batch_<n> names.
  set(groups "")
  foreach(src IN LISTS sources)
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(skip OR NOT src MATCHES "\\.(cc|cpp)$")
      continue()
    endif()
    get_source_file_property(group ${src} UNITY_GROUP)
    if(NOT group)
      set(group _)
    endif()
    if(NOT group IN_LIST groups)
      list(APPEND groups "${group}")
      set(members_of_${group} "")
    endif()
    list(APPEND members_of_${group} ${src})
  endforeach()
  foreach(group IN LISTS groups)
    if(group STREQUAL "_")
      set(prefix batch_)
    else()
      set(prefix batch_${group}_)
    endif()
    set(index 0)
    set(count 0)
    set(content "")
    set(members "")
    foreach(src IN LISTS members_of_${group})
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                 OUTPUT_VARIABLE path)
      file(RELATIVE_PATH rel ${RTC_ROOT} ${path})
      string(APPEND content "#pragma GCC diagnostic push\n#include \"${rel}\"\n#pragma GCC diagnostic pop\n")
      list(APPEND members ${src})
      math(EXPR count "${count} + 1")
      if(count EQUAL RTC_UNITY_BATCH_SIZE)
        _rtc_unity_batch(${target} ${dir}/${prefix}${index}.cc "${content}" "${members}")
        math(EXPR index "${index} + 1")
        set(count 0)
        set(content "")
        set(members "")
      endif()
    endforeach()
    if(count GREATER 0)
      _rtc_unity_batch(${target} ${dir}/${prefix}${index}.cc "${content}" "${members}")
    endif()
  endforeach()
endfunction()

function(_rtc_unity_batch target file content members)
  # file(CONFIGURE) rewrites the batch only when its text changes, so
  # reconfiguring does not rebuild batches whose members stayed the same.
  file(CONFIGURE OUTPUT ${file} CONTENT "/* Unity batch of ${target}. */\n${content}" @ONLY)
  target_sources(${target} PRIVATE ${file})
  set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# rtc_test_code(<target> [COMPUTE])
# Adds RTC_TEST_CODE_FLAGS to <target>, a test, benchmark or fuzz program.
# Those sources are mostly GoogleTest and Google Benchmark templates and the
# assertions around the calls under test; code-generating them optimised
# under the sanitizers costs far more than the little they run, while the
# library they call keeps the build's own level. COMPUTE marks a program
# whose own code does real work per test (the codec tests generate, compare
# and reference-decode pictures): it gets RTC_COMPUTE_TEST_CODE_FLAGS
# instead, when set, so its run stays short.
function(rtc_test_code target)
  cmake_parse_arguments(ARG "COMPUTE" "" "" ${ARGN})
  set(flags_text "${RTC_TEST_CODE_FLAGS}")
  if(ARG_COMPUTE AND RTC_COMPUTE_TEST_CODE_FLAGS)
    set(flags_text "${RTC_COMPUTE_TEST_CODE_FLAGS}")
  endif()
  if(flags_text)
    separate_arguments(flags UNIX_COMMAND "${flags_text}")
    target_compile_options(${target} PRIVATE ${flags})
  endif()
endfunction()

# rtc_subsystem(<name> [DEPS <targets>...] [EXCLUDE_REGEX <regex>] [NO_UNITY]
#               [COMPUTE_TESTS] [TEST_PARTS <n> TEST_COST <seconds>])
# Declares static library <name> from every source below the current
# directory, and <name>_tests from every tests/*.cc below it (a tests/ folder
# may sit at any depth, beside the code it tests). EXCLUDE_REGEX leaves
# matching sources out of both (a sub-folder that is a library of its own). With unity builds on, the
# library compiles in batches like the tests, so file-scope names must differ
# between its sources too; NO_UNITY keeps a library's sources one per
# compiler run. COMPUTE_TESTS compiles the test executable as rtc_test_code's
# COMPUTE programs. TEST_PARTS registers the test executable as that many
# shares (rtc_gtest_parts, with TEST_COST), for a program too long to end
# the run alone.
function(rtc_subsystem name)
  cmake_parse_arguments(ARG "NO_UNITY;COMPUTE_TESTS" "EXCLUDE_REGEX;TEST_PARTS;TEST_COST" "DEPS;TEST_DEPS"
                        ${ARGN})
  _rtc_glob_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_EXCLUDE_REGEX)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${RTC_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
    set_property(GLOBAL APPEND PROPERTY RTC_SUBSYSTEM_LIBS ${name})
    if(NOT ARG_NO_UNITY)
      rtc_unity(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${RTC_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()

  if(RTC_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
    list(FILTER tests INCLUDE REGEX "/tests/[^/]*\\.cc$")
    if(ARG_EXCLUDE_REGEX)
      list(FILTER tests EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
    endif()
    if(tests)
      add_executable(${name}_tests ${tests})
      rtc_unity(${name}_tests)
      if(ARG_COMPUTE_TESTS)
        rtc_test_code(${name}_tests COMPUTE)
      else()
        rtc_test_code(${name}_tests)
      endif()
      target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS}
                            rtc_test_support GTest::gmock rtc_gtest_main)
      # Shuffled, so a test that leans on what another left behind fails.
      # GoogleTest prints "Randomizing tests' orders with a seed of N";
      # GTEST_RANDOM_SEED=N in the environment replays that order.
      if(ARG_TEST_PARTS)
        rtc_gtest_parts(${name}_tests ${ARG_TEST_PARTS} ${ARG_TEST_COST})
      else()
        add_test(NAME ${name}_tests COMMAND ${name}_tests --gtest_shuffle)
        set_tests_properties(${name}_tests PROPERTIES TIMEOUT ${RTC_TEST_TIMEOUT})
      endif()
    endif()
  endif()
endfunction()

# rtc_gtest_parts(<executable> <parts> <cost>)
# Registers GoogleTest executable <executable> as <parts> ctest tests that
# each run a share of its tests (GoogleTest's own sharding, which splits the
# tests in their defined order, so the shares never overlap and together run
# every test), shuffled like every GoogleTest executable. ctest runs the
# shares side by side; <cost> (about the seconds one share takes on two
# cores) makes a fresh build folder start them before the short tests, so no
# long test is left to end the run alone.
function(rtc_gtest_parts exe parts cost)
  math(EXPR last "${parts} - 1")
  foreach(index RANGE ${last})
    math(EXPR part "${index} + 1")
    set(test ${exe}_${part}of${parts})
    add_test(NAME ${test} COMMAND ${exe} --gtest_shuffle)
    set_tests_properties(${test} PROPERTIES
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${parts};GTEST_SHARD_INDEX=${index}"
                         TIMEOUT ${RTC_TEST_TIMEOUT} COST ${cost})
  endforeach()
endfunction()

# Everything the subsystems built, for the fuzz targets, benchmarks and
# cross-subsystem tests that reach into several of them.
function(rtc_add_internal_target)
  get_property(libs GLOBAL PROPERTY RTC_SUBSYSTEM_LIBS)
  add_library(rtc_internal INTERFACE)
  target_include_directories(rtc_internal INTERFACE ${RTC_ROOT})
  target_link_libraries(rtc_internal INTERFACE ${libs} Threads::Threads)
endfunction()

# librtcmedia: one shared library holding every subsystem. Symbols are hidden
# by default; the flat interface functions carry RTC_EXPORT.
function(rtc_add_media_library)
  rtc_add_internal_target()
  get_property(libs GLOBAL PROPERTY RTC_SUBSYSTEM_LIBS)
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/rtcmedia_version.cc)
  file(CONFIGURE OUTPUT ${stub} CONTENT
       "extern \"C\" __attribute__((visibility(\"default\"))) const char* RtcMediaBuildVersion() { return \"${PROJECT_VERSION}\"; }\n")
  add_library(rtcmedia SHARED ${stub})
  # Every object of every subsystem goes in (whole archives); the libraries
  # are then linked once more normally, which adds nothing of their own but
  # brings their third-party dependencies along.
  set(archives "")
  foreach(lib IN LISTS libs)
    list(APPEND archives $<TARGET_FILE:${lib}>)
  endforeach()
  if(libs)
    add_dependencies(rtcmedia ${libs})
    target_link_libraries(rtcmedia PRIVATE
                          -Wl,--whole-archive ${archives} -Wl,--no-whole-archive)
  endif()
  target_link_libraries(rtcmedia PRIVATE rtc_internal)
  # Every symbol must resolve inside the library and its dependencies; the
  # sanitizer runtimes are the exception (clang links them only into
  # executables): RTC_SANITIZE's, and a sanitizer given in the flags (the
  # ThreadSanitizer build of scripts/tsan.sh).
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  if(NOT RTC_SANITIZE AND
     NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}" MATCHES "-fsanitize=")
    target_link_options(rtcmedia PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
