# cmake -DPROGRAM=<file> -DEXPECT=absent|present -P check_driver.cmake
# The driver's socket variable is a text only the driver holds: the shipped
# program must not contain it, a driver build must (so the check can fail).
file(READ "${PROGRAM}" bytes HEX)
string(HEX "YANTO_TEST_DRIVER_SOCKET" marker)
string(FIND "${bytes}" "${marker}" at)
if(EXPECT STREQUAL "absent" AND NOT at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} contains the test driver")
elseif(EXPECT STREQUAL "present" AND at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} lacks the test driver")
endif()
message(STATUS "test driver ${EXPECT} in ${PROGRAM}")
