# The non-widget pieces the windows are given: the board models on the
# simulated board (the older families' requests, the Quelbar+ configuration),
# the isolate/cascade camera lists of the D1 and tiled-CIF dialogs and how
# the Quelbar+ dialogs take their controls' changes (offscreen).
foreach(test interconnection_test dialog_edits_test)
  add_executable(${test} ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp)
  set_target_properties(${test} PROPERTIES AUTOMOC ON)
  target_link_libraries(${test} PRIVATE xnomvex_core Qt6::Test)
  nomvex_warnings(${test})
  add_test(NAME ${test} COMMAND ${test})
  set_tests_properties(${test} PROPERTIES LABELS unit TIMEOUT 60
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()

if(COMMAND main_sim_test)
  main_sim_test(quelbar_config_test LABEL unit TIMEOUT 60)
  main_sim_test(board_control_test LABEL unit TIMEOUT 60)
endif()
