# Shared build helpers: program placement, Qt tests, fuzz targets.

# Leak checks for every test program. The runtime's __tls_get_addr hook (GCC up
# to 13) misreads a dynamic TLS block that happens to sit 16 bytes into a page
# and its stop-the-world tracer then crashes at exit, failing a test that passed.
set(YANTO_LSAN_OPTIONS "suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:intercept_tls_get_addr=0")

# Programs go straight into the runnable tree.
function(yanto_deploy_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${YANTO_DEPLOY_DIR})
endfunction()

# yanto_add_qtest(NAME name SOURCES ... LIBS ... [WORKDIR dir] [TIMEOUT s] [ENV k=v ...])
# One Qt Test program per unit, run offscreen by CTest.
function(yanto_add_qtest)
  cmake_parse_arguments(T "" "NAME;WORKDIR;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt5::Test ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  if(NOT T_WORKDIR)
    set(T_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${T_WORKDIR})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;YANTO_DEPLOY_DIR=${YANTO_DEPLOY_DIR};YANTO_SOURCE_DIR=${CMAKE_SOURCE_DIR};LSAN_OPTIONS=${YANTO_LSAN_OPTIONS};${T_ENV}")
endfunction()

# yanto_add_fuzz_target(NAME name SOURCES ... LIBS ... CORPUS dir)
# With YANTO_FUZZ it is a libFuzzer binary; otherwise the same entry point is linked
# with a replay driver and the seed corpus runs as an ordinary test.
function(yanto_add_fuzz_target)
  # ACCEPTED: seed files the target must accept (fuzz/fuzz_accept.h) in the replay.
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS;ACCEPTED" ${ARGN})
  if(YANTO_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    add_executable(${F_NAME} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(BUILD_TESTING)
      list(JOIN F_ACCEPTED "," accepted)
      add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} --accepted=${accepted} ${F_CORPUS}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${F_NAME}_corpus PROPERTIES TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;YANTO_DEPLOY_DIR=${YANTO_DEPLOY_DIR};LSAN_OPTIONS=${YANTO_LSAN_OPTIONS}")
    endif()
  endif()
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/bin)
endfunction()
