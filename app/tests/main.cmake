# Tests of the main window, board detection, the device layer and the camera
# and colour dialogs. They run the real code with the simulated board driver
# preloaded: widget logic on the offscreen platform (label unit), the window
# on a real X server under Xvfb with screenshots (label gui).
if(TARGET boardsim_preload AND TARGET boardsim)
  add_library(main_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/main_support.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/main_support.h)
  set_target_properties(main_test_support PROPERTIES AUTOMOC ON)
  target_link_libraries(main_test_support PUBLIC xnomvex_core Qt6::Test)
  target_compile_definitions(main_test_support PRIVATE BOARDSIM_TOOL="$<TARGET_FILE:boardsim>")
  target_include_directories(main_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  nomvex_warnings(main_test_support)

  function(main_sim_test name)
    cmake_parse_arguments(M "" "LABEL;TIMEOUT" "" ${ARGN})
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE main_test_support)
    nomvex_warnings(${name})
    add_dependencies(${name} boardsim_preload boardsim)
    set(env "LD_PRELOAD=$<TARGET_FILE:boardsim_preload>;BOARDSIM_BOARD=none")
    if(M_LABEL STREQUAL "gui")
      add_test(NAME ${name} COMMAND xvfb-run -a -n 140 -s "-screen 0 1280x1024x24"
               $<TARGET_FILE:${name}>)
      list(APPEND env "QT_QPA_PLATFORM=xcb" "MAIN_SCREENSHOT_DIR=${CMAKE_CURRENT_BINARY_DIR}/screenshots")
    else()
      add_test(NAME ${name} COMMAND ${name})
      list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    # The window loads its icon and logo from the working directory.
    set_tests_properties(${name} PROPERTIES LABELS ${M_LABEL} TIMEOUT ${M_TIMEOUT}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ENVIRONMENT "${env}")
  endfunction()

  main_sim_test(main_probes_test LABEL unit TIMEOUT 60)
  main_sim_test(main_window_test LABEL unit TIMEOUT 120)
  main_sim_test(main_dialogs_test LABEL unit TIMEOUT 120)
  main_sim_test(main_screenshot_test LABEL gui TIMEOUT 120)
endif()
