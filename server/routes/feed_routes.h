#pragma once
// The news archive and the economic calendar:
//   GET /v1/news               ?limit= &offset= &q= &since= &to= &symbols= &market= &tag=
//   GET /v1/news/top           ?hours= &limit= &market=
//   GET /v1/news/trend         ?symbol= | ?tag=, &from=
//   GET /v1/news/tags          ?from= &min_count= &limit=
//   GET /v1/events/economic    ?from= &to= &limit= &country= &q=
// Every path needs a bearer token; every parameter is checked and a bad one answers 422.
// (The yield-curve spreads are served with the stored curves, in curves_routes.)
