#pragma once

// Values of simple types held by a runtime context, for the optional members
// of generated records: the context frees them with the document.

#include "XmlSerializers/Schema/serializeH.h"

#include <type_traits>

namespace soapvalue {

// A copy of `value` owned by the context; null when it cannot allocate (the
// context then carries SOAP_EOM). Only for plain values: text members are
// made with the generated soap_new_std__wstring.
template <class T>
T* newValue(soap* ctx, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "context memory holds plain values only");
    T* slot = static_cast<T*>(soap_malloc(ctx, sizeof(T)));
    if (slot)
        *slot = value;
    return slot;
}

} // namespace soapvalue
