# Repairs an XML schema written by soapcpp2. First its list types: for a bit-set
# enumeration it writes <list><restriction .../></list>, which XML Schema
# does not allow; the item type must sit in its own <simpleType>. Run as
#   cmake -DXSD=<file> -P RepairListTypes.cmake
file(READ "${XSD}" _text)
string(REGEX REPLACE "<list>([ \t\r\n]*)<restriction" "<list>\\1<simpleType><restriction" _text "${_text}")
string(REGEX REPLACE "</restriction>([ \t\r\n]*)</list>" "</restriction></simpleType>\\1</list>" _text "${_text}")

# The attributes that a derived type adds are written after its
# <complexContent>, where XML Schema does not allow them; they belong inside
# the <extension>, after its sequence. Each pass moves the first attribute
# that follows a </complexContent>.
set(_moved_attribute "</extension>([ \t\r\n]*)</complexContent>([ \t\r\n]*<attribute [^>]*/>(<!--[^>]*-->)?)")
# A type adds a handful of attributes at most.
foreach(_pass RANGE 32)
  string(REGEX REPLACE "${_moved_attribute}" "\\2</extension>\\1</complexContent>" _repaired "${_text}")
  if(_repaired STREQUAL _text)
    break()
  endif()
  set(_text "${_repaired}")
endforeach()
file(WRITE "${XSD}" "${_text}")
