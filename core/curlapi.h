#pragma once

// libcurl, loaded on first use. A batch run that writes files never talks to the network, and
// linking libcurl would make every start load it and the thirty-odd libraries behind it. The
// function pointers take their types from <curl/curl.h>, so every call is checked as a call of
// the linked library would be.

#include <QString>
#include <curl/curl.h>
#include <memory>

namespace curlapi {

inline constexpr char kLibraryName[] = "libcurl.so.4";

// Exactly the libcurl functions the program calls.
struct Api {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr; // variadic, as libcurl declares it
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr; // variadic, as libcurl declares it
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_mime_init) mime_init = nullptr;
    decltype(&curl_mime_addpart) mime_addpart = nullptr;
    decltype(&curl_mime_data) mime_data = nullptr;
    decltype(&curl_mime_encoder) mime_encoder = nullptr;
    decltype(&curl_mime_headers) mime_headers = nullptr;
    decltype(&curl_mime_type) mime_type = nullptr;
    decltype(&curl_mime_free) mime_free = nullptr;
};

// One loaded copy of the library with all of Api found in it, or the reason it is unusable.
class Library {
public:
    explicit Library(const char* fileName);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Null when the library or one of the functions could not be loaded.
    const Api* api() const { return m_handle ? &m_api : nullptr; }
    // Empty when api() is usable; otherwise one line naming the library and the cause.
    const QString& error() const { return m_error; }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Closer> m_handle;
    Api m_api;
    QString m_error;
};

// The process's libcurl, loaded by the first call from any thread; later calls return the same.
const Library& library();

// For tests only: the file name the process's libcurl is loaded from. Has no effect once
// library() has been called.
void setLibraryNameForTesting(const char* fileName);

} // namespace curlapi
