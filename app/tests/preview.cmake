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
target_include_directories(preview_pure PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(preview_pure PUBLIC nomvex_driver_headers Qt6::Core)
nomvex_warnings(preview_pure)

foreach(test preview_command_test preview_layout_test alsa_cards_test)
  add_executable(${test} ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp)
  target_link_libraries(${test} PRIVATE preview_pure Qt6::Test)
  nomvex_warnings(${test})
  add_test(NAME ${test} COMMAND ${test})
  set_tests_properties(${test} PROPERTIES LABELS unit TIMEOUT 30)
endforeach()

# The window's preview with the simulated board preloaded: the stand-in
# player logs each argument list to the simulator's log.
if(TARGET boardsim_preload AND TARGET boardsim AND TARGET boardsim-player)
  add_library(preview_rig STATIC ${CMAKE_CURRENT_LIST_DIR}/preview_rig.cpp ${CMAKE_CURRENT_LIST_DIR}/preview_rig.h)
  target_link_libraries(preview_rig PUBLIC xnomvex_core Qt6::Test)
  nomvex_warnings(preview_rig)

  function(preview_sim_test name)
    cmake_parse_arguments(P "" "TIMEOUT" "COMMAND;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE preview_rig)
    nomvex_warnings(${name})
    add_dependencies(${name} boardsim_preload boardsim boardsim-player)
    add_test(NAME ${name} COMMAND ${P_COMMAND} $<TARGET_FILE:${name}>)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name})
    set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT ${P_TIMEOUT}
      ENVIRONMENT "LD_PRELOAD=$<TARGET_FILE:boardsim_preload>;BOARDSIM_STATE=${work}.state;BOARDSIM_LOG=${work}.log;BOARDSIM_TOOL=$<TARGET_FILE:boardsim>;BOARDSIM_PLAYER=$<TARGET_FILE:boardsim-player>;${P_ENVIRONMENT}")
  endfunction()

  preview_sim_test(preview_window_test TIMEOUT 240 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # Native windows for -wid need a real X server: a private Xvfb.
  preview_sim_test(preview_screen_test TIMEOUT 120
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/preview_xvfb.sh
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;PREVIEW_SHOTS=${CMAKE_CURRENT_BINARY_DIR}")

  # Driver of scripts/demo-preview (not a test).
  add_executable(preview_demo ${CMAKE_CURRENT_LIST_DIR}/preview_demo.cpp)
  target_link_libraries(preview_demo PRIVATE preview_rig)
  nomvex_warnings(preview_demo)
  add_dependencies(preview_demo boardsim_preload boardsim boardsim-player)
endif()

# The sound-card list is outside input. (Built when the program is built with
# BUILD_FUZZERS and clang.)
if(BUILD_FUZZERS)
  nomvex_fuzzer(alsa_cards_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/alsa_cards_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/alsacards.cpp
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/alsa_cards_corpus)
  target_include_directories(alsa_cards_fuzzer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(alsa_cards_fuzzer PROPERTIES AUTOMOC OFF AUTOUIC OFF)
endif()
