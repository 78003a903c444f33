#pragma once
// The weather paths, for any signed-in account:
//   GET /v1/weather/locations[?archive=true]  the configured locations in board order
//   GET /v1/weather/search?q=TEXT             places by name: configured ones and the gazetteer's
//   GET /v1/weather/forecast?location=TEXT    a place's forecast on the stand-in's clock
// Forecasts are made up by server/weather_data.h.
