#pragma once

#include "curlapi.h"

// libcurl's global set-up is not thread-safe: every user of libcurl calls this first. The first
// call loads libcurl and runs curl_global_init once for the whole process; later calls only wait
// for it. Null when libcurl cannot be loaded: curlapi::library().error() then says why.
namespace curlglobal {
const curlapi::Api* ensureInitialised();
}
