# Turns the release day into the date form of a Debian changelog's trailer line.

# Sets OUTPUT to ISO_DATE (YYYY-MM-DD) written as an e-mail date at noon UTC, for example
# "Tue, 22 Dec 2026 12:00:00 +0000". Stops the configuration when ISO_DATE is not such a day.
function(palimbo_mail_date iso_date output)
  if(NOT iso_date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "The release date '${iso_date}' is not written YYYY-MM-DD")
  endif()
  set(day_digits ${CMAKE_MATCH_3})
  # math reads the digits as decimal numbers, leading zeros and all.
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${day_digits}")
  set(days_in_month 31 28 31 30 31 30 31 31 30 31 30 31)
  math(EXPR by_4 "${year} % 4")
  math(EXPR by_100 "${year} % 100")
  math(EXPR by_400 "${year} % 400")
  set(leap FALSE)
  if((by_4 EQUAL 0 AND NOT by_100 EQUAL 0) OR by_400 EQUAL 0)
    set(leap TRUE)
  endif()
  if(month LESS 1 OR month GREATER 12)
    message(FATAL_ERROR "The release date '${iso_date}' has no month ${month}")
  endif()
  math(EXPR month_index "${month} - 1")
  list(GET days_in_month ${month_index} last_day)
  if(month EQUAL 2 AND leap)
    set(last_day 29)
  endif()
  if(day LESS 1 OR day GREATER last_day)
    message(FATAL_ERROR "The release date '${iso_date}' has no day ${day}")
  endif()

  # Zeller's congruence: January and February count as months 13 and 14 of the year before;
  # the result counts from Saturday.
  set(zeller_month ${month})
  set(zeller_year ${year})
  if(month LESS 3)
    math(EXPR zeller_month "${month} + 12")
    math(EXPR zeller_year "${year} - 1")
  endif()
  math(EXPR century_year "${zeller_year} % 100")
  math(EXPR century "${zeller_year} / 100")
  math(EXPR weekday "(${day} + (13 * (${zeller_month} + 1)) / 5 + ${century_year}
                      + ${century_year} / 4 + ${century} / 4 + 5 * ${century}) % 7")
  set(weekday_names Sat Sun Mon Tue Wed Thu Fri)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekday_names ${weekday} weekday_name)
  list(GET month_names ${month_index} month_name)
  set(${output} "${weekday_name}, ${day_digits} ${month_name} ${year} 12:00:00 +0000"
      PARENT_SCOPE)
endfunction()
