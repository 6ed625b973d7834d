# Fails when BINARY needs a Qt library at run time (a NEEDED entry naming libQt6...), or only those
# that FORBIDDEN matches when it is given (a regular expression on the library's name).
#   cmake -DOBJDUMP=objdump -DBINARY=path [-DFORBIDDEN=regex] -P LinksNoQt.cmake
if(NOT DEFINED FORBIDDEN)
  set(FORBIDDEN "libQt")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the dynamic section of ${BINARY}")
endif()
string(REGEX MATCHALL "NEEDED +${FORBIDDEN}[^\n]*" qt "${headers}")
if(qt)
  message(FATAL_ERROR "${BINARY} links what it must not: ${qt}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]*" needed "${headers}")
message(STATUS "needs only: ${needed}")
