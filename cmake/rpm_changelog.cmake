# Writes the entries of a Debian changelog in the form of an RPM %changelog, so that the
# package's history is written once, in packaging/debian/changelog:
#
#   kavren (1.1) unstable; urgency=medium          * Tue Dec 22 2026 NAME <MAIL> - 1.1-1
#     * A change,                            ->    - A change,
#       on two lines.                                on two lines.
#    -- NAME <MAIL>  Tue, 22 Dec 2026 09:00:00 +0000
#
# release is the RPM release that follows each version.
function(kavren_rpm_changelog debian_changelog release output)
  file(STRINGS ${debian_changelog} lines)
  set(entries "")
  set(version "")
  set(changes "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
      set(version ${CMAKE_MATCH_1})
      set(changes "")
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND changes "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND changes "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      set(who ${CMAKE_MATCH_1})
      set(date "${CMAKE_MATCH_2} ${CMAKE_MATCH_4}")
      set(year ${CMAKE_MATCH_5})
      set(day ${CMAKE_MATCH_3})
      # rpm writes the day of the month in two columns: "Dec  2 2026".
      if(day MATCHES "^0?([0-9])$")
        set(day " ${CMAKE_MATCH_1}")
      endif()
      string(APPEND entries "* ${date} ${day} ${year} ${who} - ${version}-${release}\n${changes}\n")
    endif()
  endforeach()
  if(entries STREQUAL "")
    message(FATAL_ERROR "${debian_changelog}: no entry found")
  endif()
  string(STRIP "${entries}" entries)
  file(WRITE ${output} "${entries}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_changelog})
endfunction()
