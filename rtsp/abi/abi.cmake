# The ABI of librtspserver (policy: README.md in this folder):
#   - rtspserver_abi_probe: a small library with every type of the public
#     header reachable from one exported function (header_types.cpp);
#   - tests rtspserver_abi (label abi): the library and the probe against
#     the stored baseline, and the exported symbols against the Debian
#     symbols file; rtspserver_abi_policy: the check's rules on compiled
#     examples of allowed and refused changes;
#   - targets rtspserver_abi_baseline and rtspserver_symbols: rewrite the
#     baseline or the symbols file from this build, on purpose only.
# The baseline is GCC's view of an x86_64 RelWithDebInfo build: the check
# runs in such builds only (the normal build of scripts/test).
set(RTSP_ABI_DIR ${CMAKE_CURRENT_LIST_DIR})
if(TARGET rtspserver AND NOT SANITIZE AND NOT BUILD_FUZZERS AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
  add_library(rtspserver_abi_probe SHARED ${RTSP_ABI_DIR}/header_types.cpp)
  target_include_directories(rtspserver_abi_probe PRIVATE ${CMAKE_SOURCE_DIR}/rtsp/include)
  # No SONAME: the baseline compares the types, not the name.
  set_target_properties(rtspserver_abi_probe PROPERTIES CXX_VISIBILITY_PRESET hidden NO_SONAME ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/rtsp/abi)

  add_custom_target(rtspserver_abi_baseline
    COMMAND ${RTSP_ABI_DIR}/check_abi.sh --update $<TARGET_FILE:rtspserver>
            $<TARGET_FILE:rtspserver_abi_probe>
    DEPENDS rtspserver rtspserver_abi_probe VERBATIM)
  add_custom_target(rtspserver_symbols
    COMMAND ${RTSP_ABI_DIR}/debian_symbols.sh update $<TARGET_FILE:rtspserver>
            ${CPACK_PACKAGE_VERSION}
    DEPENDS rtspserver VERBATIM)

  if(BUILD_TESTING)
    add_test(NAME rtspserver_abi
      COMMAND ${RTSP_ABI_DIR}/check_abi.sh $<TARGET_FILE:rtspserver>
              $<TARGET_FILE:rtspserver_abi_probe>)
    add_test(NAME rtspserver_symbols
      COMMAND ${RTSP_ABI_DIR}/debian_symbols.sh check $<TARGET_FILE:rtspserver>
              ${CPACK_PACKAGE_VERSION})
    add_test(NAME rtspserver_abi_policy
      COMMAND ${RTSP_ABI_DIR}/abi_policy_test.sh ${CMAKE_CXX_COMPILER}
              ${CMAKE_SOURCE_DIR}/rtsp/include)
    set_tests_properties(rtspserver_abi rtspserver_symbols rtspserver_abi_policy
      PROPERTIES LABELS abi TIMEOUT 120)
  endif()
endif()
