# xNomvex started and quit on each simulated board family under
# AddressSanitizer's leak checker (label gui). The program's own code, main()
# included, is built a second time, instrumented, with a driver that uses the
# window and quits it like a user; the check fails on any leak with a frame
# in app/.
option(XNOMVEX_LEAK_CHECK "leak-check xNomvex at exit (an AddressSanitizer copy of the program)" ON)
if(XNOMVEX_LEAK_CHECK AND NOT SANITIZE AND TARGET xnomvex_core AND TARGET boardsim_preload
   AND TARGET boardsim-player)
  get_target_property(leak_run_sources xnomvex_core SOURCES)
  add_executable(xnomvex_leak_run ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${leak_run_sources}
                                  ${CMAKE_CURRENT_LIST_DIR}/leak_driver.cpp)
  target_include_directories(xnomvex_leak_run PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(xnomvex_leak_run PRIVATE nomvex_driver_headers Qt6::Widgets)
  target_compile_definitions(xnomvex_leak_run PRIVATE XNOMVEX_DATA_FROM_BIN=".")
  target_compile_options(xnomvex_leak_run PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(xnomvex_leak_run PRIVATE -fsanitize=address)
  nomvex_warnings(xnomvex_leak_run)
  add_dependencies(xnomvex_leak_run boardsim_preload boardsim-player)

  add_test(NAME xnomvex_leak_test
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/preview_xvfb.sh ${CMAKE_CURRENT_LIST_DIR}/leak_check.sh
                   $<TARGET_FILE:xnomvex_leak_run> $<TARGET_FILE:boardsim_preload>
                   $<TARGET_FILE:boardsim-player> ${CMAKE_CURRENT_SOURCE_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/xnomvex_leak_run_autogen ${CMAKE_BINARY_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/leak_check)
  # The program loads its icon and logo from the working directory.
  set_tests_properties(xnomvex_leak_test PROPERTIES LABELS gui TIMEOUT 300
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
