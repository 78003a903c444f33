#pragma once
// The world economic monitor (bearer token required):
//   GET /v1/macro/monitor
// Fifteen geographies in four groups against the monitor's indicators: each cell the latest
// print of the series behind it, its change over a year, five years of history for a
// sparkline, its date and age, and how it was made (published, a y/y computed from a level,
// or the ECB's rate carried by a euro member). Cells backed by the macro catalogue read it;
// the others follow a fixed path per geography and indicator, dated by each source's usual
// publication lag on the stand-in's clock.
