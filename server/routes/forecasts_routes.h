#pragma once
// The forecast editions under /v1/macro/forecasts (bearer token required):
//   GET /v1/macro/forecasts/catalog                          the countries and indicators held
//   GET /v1/macro/forecasts?country=US&indicator=GDP.GROWTH  every edition of both sources
//                                                            (&source=imf|oecd for one)
// Two editions a year from each source (the IMF in April and October, the OECD in June and
// December), those published by the stand-in's clock, each source's editions oldest first.
// An edition's figures for years already closed when it went out are marked as estimates;
// they settle toward what the catalogue holds for the year where it holds the series.
