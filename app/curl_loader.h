#pragma once
// libcurl is loaded on first use (curl_loader.cpp), and the request client's first use comes
// early: it parses the server address with libcurl's URL parser when the main window builds
// it. This starts that load on a thread of its own instead, at the very start, so the window
// finds libcurl loaded (or nearly) while the GUI thread did other work meanwhile.
#include <thread>

class LibcurlPreload {
public:
    LibcurlPreload();
    // Waits for the load to end.
    ~LibcurlPreload();
    LibcurlPreload(const LibcurlPreload&) = delete;
    LibcurlPreload& operator=(const LibcurlPreload&) = delete;

private:
    std::thread thread_;
};
