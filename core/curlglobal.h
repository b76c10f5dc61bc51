#pragma once

// libcurl's global set-up is not thread-safe: every user of libcurl calls this first. The first
// call runs curl_global_init once for the whole process; later calls only wait for it.
namespace curlglobal {
void ensureInitialised();
}
