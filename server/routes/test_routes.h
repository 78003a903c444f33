#pragma once
// Routes that only the client's own tests use (statuses, stalls, echoes), mounted under
// /test/ when the server is started with --test-routes. Each answers whatever the method.
