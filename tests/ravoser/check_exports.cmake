# Compares the dynamic symbols that LIBRARY defines with the serial driver's
# entries and the EXTRA ones (a list) of the module.
set(expected
  RavoBlockStream RavoClose RavoEndSession RavoExtendedStartSession RavoGetAdapterSpec
  RavoGetVersion RavoLine RavoPortSetup RavoProgramPulse RavoSetup RavoTouchBit
  RavoTouchByte RavoTouchReset RavoTrelCom RavoTrelLevel RavoValidSession ${EXTRA})
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(found)
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND found ${name})
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports differ\n  found:    ${found}\n  expected: ${expected}")
endif()
