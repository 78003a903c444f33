#pragma once
// The curve workbench under /v1/curves/ (bearer token required):
//   GET /v1/curves/workbench  one spread or butterfly (?country= &legs=24,60,120 &from=): its
//                             newest level, legs, changes, window statistics and history, in bp
//   GET /v1/curves/cross      every other curve against ?base= at ?tenor= months on the days
//                             both stored from ?from= on
// A country is 1 to 16 of A-Z, 0-9 and "-" (422 otherwise, 404 when no curve is stored for
// it); legs are two or three strictly ascending whole months from 1 to 1200; from is an ISO
// date (optional: without it the whole history).
