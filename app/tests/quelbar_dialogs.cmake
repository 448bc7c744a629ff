# Tests of the Quelbar+ settings dialogs: each dialog's logic under the
# offscreen platform (one binary, one ctest entry per dialog).
set(quelbar_dialogs cif d1 inter frame color audio autodetect)
set(quelbar_dialog_sources
  ${CMAKE_CURRENT_LIST_DIR}/quelbar_dialogs_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quelbar_test_support.h)
foreach(dialog ${quelbar_dialogs})
  list(APPEND quelbar_dialog_sources ${CMAKE_CURRENT_LIST_DIR}/quelbar_${dialog}_dlg_test.cpp)
endforeach()
add_executable(quelbar_dialogs_test ${quelbar_dialog_sources})
target_include_directories(quelbar_dialogs_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quelbar_dialogs_test PRIVATE xnomvex_core Qt6::Test)
nomvex_warnings(quelbar_dialogs_test)
foreach(dialog ${quelbar_dialogs})
  add_test(NAME quelbar_${dialog}_dlg_test COMMAND quelbar_dialogs_test ${dialog})
  set_tests_properties(quelbar_${dialog}_dlg_test PROPERTIES
    LABELS unit TIMEOUT 60 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()

# The dialogs driven from the main window on the simulated board (offscreen).
if(TARGET main_test_support AND TARGET boardsim_preload AND TARGET boardsim)
  add_executable(quelbar_window_test ${CMAKE_CURRENT_LIST_DIR}/quelbar_window_test.cpp)
  target_include_directories(quelbar_window_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(quelbar_window_test PRIVATE main_test_support)
  nomvex_warnings(quelbar_window_test)
  add_dependencies(quelbar_window_test boardsim_preload boardsim)
  add_test(NAME quelbar_window_test COMMAND quelbar_window_test)
  set_tests_properties(quelbar_window_test PROPERTIES LABELS integration TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "LD_PRELOAD=$<TARGET_FILE:boardsim_preload>;BOARDSIM_BOARD=none;QT_QPA_PLATFORM=offscreen")
endif()

# Screenshots of the seven dialogs on a real X server.
if(TARGET main_test_support AND TARGET boardsim_preload AND TARGET boardsim)
  add_executable(quelbar_screenshot_test ${CMAKE_CURRENT_LIST_DIR}/quelbar_screenshot_test.cpp)
  target_link_libraries(quelbar_screenshot_test PRIVATE main_test_support)
  nomvex_warnings(quelbar_screenshot_test)
  add_dependencies(quelbar_screenshot_test boardsim_preload boardsim)
  add_test(NAME quelbar_screenshot_test COMMAND xvfb-run -a -s "-screen 0 1280x1024x24"
           $<TARGET_FILE:quelbar_screenshot_test>)
  set_tests_properties(quelbar_screenshot_test PROPERTIES LABELS gui TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "LD_PRELOAD=$<TARGET_FILE:boardsim_preload>;BOARDSIM_BOARD=none;QT_QPA_PLATFORM=xcb;MAIN_SCREENSHOT_DIR=${CMAKE_CURRENT_BINARY_DIR}/screenshots")
endif()
