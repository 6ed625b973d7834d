# Fails when BINARY needs a Qt library at run time (a NEEDED entry naming libQt6...).
#   cmake -DOBJDUMP=objdump -DBINARY=path -P LinksNoQt.cmake
execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the dynamic section of ${BINARY}")
endif()
string(REGEX MATCHALL "NEEDED +libQt[^\n]*" qt "${headers}")
if(qt)
  message(FATAL_ERROR "${BINARY} links Qt: ${qt}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]*" needed "${headers}")
message(STATUS "needs only: ${needed}")
