#pragma once
// The stored bond registry (server/bond_registry.h), terms only:
//   GET /v1/bonds/facets      the classification vocabularies of the active universe with
//                             their counts, and the universe's terms-fetch coverage
//   GET /v1/bonds/search      a screen by text, classification, coupon range, maturity window,
//                             call feature and matured paper; sorted and paged
//   GET /v1/bonds/instrument  one bond's terms, classification, issuer and provenance (?code=)
// Every path needs a bearer token. Bad query values answer 422 with a detail; an unknown
// code answers 404. No price, yield or spread is served.
