#pragma once
// The Norwegian Bokmål catalogue: English text (exactly as callers pass it to `t`,
// placeholders unfilled) -> Bokmål text holding the same placeholders.
#include "core/translation.h"

#include <cstddef>
#include <span>

struct CatalogueEntry {
    const char* english;    // UTF-8
    const char* norwegian;  // UTF-8
};

// The entries as written, one per key.
std::span<const CatalogueEntry> catalogue_nb_entries();
// The entries as a map, built once.
const translation::Catalogue& catalogue_nb();
