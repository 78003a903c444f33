#pragma once
// The standardized surprises of the economic calendar's releases (bearer token required):
//   GET /v1/events/surprises?country=US&from=2025-01-01
// Each released figure's surprise (actual less forecast) divided by the standard deviation
// of that series' earlier surprises, once it has eight of them; and a daily composite, the
// decay-weighted mean (90-day half-life) of the scores of the last 180 days, on days with at
// least five scored releases in that window. Countries use the calendar's codes ("UK", "EU");
// a code the calendar does not hold answers empty lists.
