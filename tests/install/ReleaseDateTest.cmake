# Checks palimbo_mail_date, which writes the release day into the package's changelog: a table of
# days (leap days, century years, each month's edges) and of days that do not exist.
# Usage: cmake -P ReleaseDateTest.cmake    (with -DDATE=YYYY-MM-DD it prints that one day's form)
include(${CMAKE_CURRENT_LIST_DIR}/../../share/ReleaseDate.cmake)

if(DEFINED DATE)
  palimbo_mail_date("${DATE}" mail_date)
  message("${mail_date}")
  return()
endif()

set(days
  "2026-12-22|Tue, 22 Dec 2026 12:00:00 +0000"
  "2026-01-05|Mon, 05 Jan 2026 12:00:00 +0000"
  "2025-02-28|Fri, 28 Feb 2025 12:00:00 +0000"
  "2024-02-29|Thu, 29 Feb 2024 12:00:00 +0000"
  "2024-03-01|Fri, 01 Mar 2024 12:00:00 +0000"
  "2000-01-01|Sat, 01 Jan 2000 12:00:00 +0000"
  "2000-02-29|Tue, 29 Feb 2000 12:00:00 +0000"
  "1999-12-31|Fri, 31 Dec 1999 12:00:00 +0000"
  "2100-02-28|Sun, 28 Feb 2100 12:00:00 +0000"
  "2023-09-30|Sat, 30 Sep 2023 12:00:00 +0000")
set(non_days
  "2023-02-29|has no day 29"
  "2100-02-29|has no day 29"
  "2026-04-31|has no day 31"
  "2026-01-00|has no day 0"
  "2026-00-10|has no month 0"
  "2026-13-01|has no month 13"
  "26-1-1|is not written YYYY-MM-DD"
  "2026-1-22|is not written YYYY-MM-DD")

set(failures 0)
foreach(case IN LISTS days non_days)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 day)
  list(GET case 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DDATE=${day}" -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status ERROR_VARIABLE said)
  string(STRIP "${said}" said)
  if(expected MATCHES "^(has|is) ")
    if(status EQUAL 0 OR NOT said MATCHES "'${day}' ${expected}")
      message("FAIL: '${day}' should be refused with '${expected}', got status ${status}: ${said}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(NOT status EQUAL 0 OR NOT said STREQUAL expected)
    message("FAIL: '${day}' should read '${expected}', got status ${status}: ${said}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} release day(s) wrong")
endif()
message("every release day reads right")
