/*
 * Gets the process's loaded libcurl and runs its global set-up once per process.
 */
#include "curlglobal.h"

#include <mutex>

namespace curlglobal {

const curlapi::Api* ensureInitialised() {
    const curlapi::Api* api = curlapi::library().api();
    // When loading fails, call_once is never reached, so global set-up stays undone.
    if (!api)
        return nullptr;
    static std::once_flag once;
    std::call_once(once, [api] { api->global_init(CURL_GLOBAL_DEFAULT); });
    return api;
}

} // namespace curlglobal
