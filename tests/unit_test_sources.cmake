# The unit tests, which the POSIX build and the Win32 build (tests/win32/) both run.
set(unit_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_safeguards_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fault_matrix_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/part_naming_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_flow_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/split_engine_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_test.cpp)
