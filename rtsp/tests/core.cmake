# Unit tests of the runtime services, the registry and the RTSP messages.
nomvex_gtest(rtsp_core_runtime_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_runtime_test.cpp
  LIBS rtspserver)
target_include_directories(rtsp_core_runtime_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

# The address type, compiled straight in (it is pure but for the interface
# names a zone may give).
nomvex_gtest(rtsp_core_address_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_address_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/src/runtime/address.cpp)
target_include_directories(rtsp_core_address_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

# The address fields of servers and sessions, and the full addresses behind them.
nomvex_gtest(rtsp_core_address_fields_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_address_fields_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/conn_test_util.cpp
  LIBS rtspserver)

nomvex_gtest(rtsp_core_message_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_message_test.cpp
  LIBS rtspserver)

nomvex_gtest(rtsp_core_registry_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_registry_test.cpp
  LIBS rtspserver)
target_include_directories(rtsp_core_registry_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

nomvex_gtest(rtsp_core_server_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_server_test.cpp
  LIBS rtspserver)

# The lock order check: compiled into the test itself, and (where the build
# checks lock order) seen aborting inside the library.
nomvex_gtest(rtsp_lock_order_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_lock_order_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/src/runtime/lock_order.cpp
          ${CMAKE_CURRENT_LIST_DIR}/conn_test_util.cpp
  LIBS rtspserver rtspserver_internals)
if(RTSP_LOCK_ORDER_CHECK)
  target_compile_definitions(rtsp_lock_order_test PRIVATE RTSP_LIBRARY_CHECKS_LOCK_ORDER=1)
endif()

# Connection threads that detached themselves may still be ending while the
# process exits, so nothing they reach may be destroyed then: the library
# registers no static destructor (its tables are allocated once and kept).
# Instrumented builds register their own.
if(NOT SANITIZE AND NOT BUILD_FUZZERS)
  add_test(NAME rtsp_no_static_destructors
    COMMAND sh -c "nm -D --undefined-only \"$1\" | grep -w __cxa_atexit && exit 1 || exit 0"
      sh $<TARGET_FILE:rtspserver>)
  set_tests_properties(rtsp_no_static_destructors PROPERTIES LABELS unit TIMEOUT 30)
endif()
