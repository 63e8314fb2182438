# Writes a fixture source with `count` trivial passing tests named
# many::t00000, many::t00001, ... The file is rewritten only when its text
# changes, so reconfiguring does not rebuild the fixture.
function(zevatest_generate_many path count)
  set(text "// Generated at configure time: ${count} trivial passing tests.\n#include <zevatest/zevatest.hpp>\n\n")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(LENGTH "${i}" len)
    math(EXPR zeros "5 - ${len}")
    set(id "${i}")
    if(zeros GREATER 0)
      foreach(z RANGE 1 ${zeros})
        set(id "0${id}")
      endforeach()
    endif()
    string(APPEND text "ZEVA_TEST(\"many::t${id}\") {}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${path} CONTENT "${text}" @ONLY)
endfunction()
