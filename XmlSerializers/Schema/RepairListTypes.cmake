# Repairs the list types of an XML schema written by soapcpp2: for a bit-set
# enumeration it writes <list><restriction .../></list>, which XML Schema
# does not allow; the item type must sit in its own <simpleType>. Run as
#   cmake -DXSD=<file> -P RepairListTypes.cmake
file(READ "${XSD}" _text)
string(REGEX REPLACE "<list>([ \t\r\n]*)<restriction" "<list>\\1<simpleType><restriction" _text "${_text}")
string(REGEX REPLACE "</restriction>([ \t\r\n]*)</list>" "</restriction></simpleType>\\1</list>" _text "${_text}")
file(WRITE "${XSD}" "${_text}")
