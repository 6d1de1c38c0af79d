// The MO images compiled into the program, registered for the domain "zumbragui" before main runs.
#pragma once

#include <cstddef>

namespace zumbra {

struct BuiltInCatalog
{
    const char* language;
    const unsigned char* data;
    size_t size;
};

// Ended by a record with a null language.
extern const BuiltInCatalog kBuiltInCatalogs[];

} // namespace zumbra
