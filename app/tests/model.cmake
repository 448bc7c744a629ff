# The non-widget pieces the windows are given: the Quelbar+ configuration
# model on the simulated board, and the isolate/cascade camera lists of the
# D1 and tiled-CIF dialogs (offscreen).
add_executable(interconnection_test ${CMAKE_CURRENT_LIST_DIR}/interconnection_test.cpp)
set_target_properties(interconnection_test PROPERTIES AUTOMOC ON)
target_link_libraries(interconnection_test PRIVATE xnomvex_core Qt6::Test)
nomvex_warnings(interconnection_test)
add_test(NAME interconnection_test COMMAND interconnection_test)
set_tests_properties(interconnection_test PROPERTIES LABELS unit TIMEOUT 60
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

if(COMMAND main_sim_test)
  main_sim_test(quelbar_config_test LABEL unit TIMEOUT 60)
endif()
