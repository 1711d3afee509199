// gSOAP interface header of the runtime's global envelope pieces: the SOAP
// header and fault serializers and the global element dispatch that the
// runtime library calls by name. It declares nothing of its own; soapcpp2
// generates the defaults into the build tree ("envC.cpp"). Every binding of
// the program lives in a C++ namespace of its own, so this one set of
// globals serves them all and must be linked once.
