# Tests of the live preview: the player's command line, the picture layout
# and the sound-card lookup (pure functions), the window's preview slots
# (offscreen) and the whole path with the stand-in player (Xvfb).

# The pure pieces on their own, so their tests need none of the windows.
add_library(preview_pure STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/playercommand.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/previewlayout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/alsacards.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/devicetables.cpp)
set_target_properties(preview_pure PROPERTIES AUTOMOC OFF AUTOUIC OFF)
target_include_directories(preview_pure PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/driver)
target_link_libraries(preview_pure PUBLIC Qt6::Core)
nomvex_warnings(preview_pure)

foreach(test preview_command_test preview_layout_test alsa_cards_test)
  add_executable(${test} ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp)
  target_link_libraries(${test} PRIVATE preview_pure Qt6::Test)
  nomvex_warnings(${test})
  add_test(NAME ${test} COMMAND ${test})
  set_tests_properties(${test} PROPERTIES LABELS unit TIMEOUT 30)
endforeach()
