# RTSP header readers and writers: pure, compiled straight into the test.
set(wire_headers_test_sources range.cpp rtp_info.cpp session.cpp text.cpp transport.cpp)
list(TRANSFORM wire_headers_test_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/src/wire/headers/)
nomvex_gtest(wire_headers_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wire_headers_test.cpp ${wire_headers_test_sources})
target_include_directories(wire_headers_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
# The tables name only the fields a case sets; GCC 12 warns about every
# member left to its default in such designated initializers.
target_compile_options(wire_headers_test PRIVATE -Wno-missing-field-initializers)

# The redaction of credentials in what is printed: pure as well.
nomvex_gtest(wire_redact_test LABEL unit TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wire_redact_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/wire/redact.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/wire/headers/text.cpp)
target_include_directories(wire_redact_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
