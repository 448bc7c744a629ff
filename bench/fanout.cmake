# Smoke test of the fan-out tools (they are not run otherwise): 20 UDP
# viewers for 2 s of each floor sender, and of the file streamer when it is
# built; fails on any sequence gap, drop, silent viewer or failed set-up.
if(BUILD_TESTING)
  set(fanout_servers floor,gso)
  set(fanout_tools --load $<TARGET_FILE:rtsp-load> --floor $<TARGET_FILE:rtp-sendmmsg-floor>)
  if(TARGET rtsp-file-streamer)
    set(fanout_servers ours,floor,gso)
    list(APPEND fanout_tools --streamer $<TARGET_FILE:rtsp-file-streamer>)
  endif()
  add_test(NAME fanout_smoke
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/fanout/run_fanout.py ${fanout_tools}
      --servers ${fanout_servers} --viewers 20 --seconds 2 --warmup 1
      --clip-seconds 5 --setup-timeout 10 --reply-timeout 5 --check)
  set_tests_properties(fanout_smoke PROPERTIES LABELS integration TIMEOUT 60)
endif()
