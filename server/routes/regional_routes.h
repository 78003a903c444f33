#pragma once
// The stored regional datasets, for any signed-in account:
//   GET /v1/macro/regional                   the dataset list, newest period and staleness
//   GET /v1/macro/regional/{key}[?since=D]   every region's observations from D on
//   GET /v1/macro/regional/{key}?region=C    one region's whole history
// The figures are made up by server/regional_data.h and cut at the stand-in's date.
