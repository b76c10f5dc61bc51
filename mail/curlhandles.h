#pragma once

// Owning handles for the libcurl objects of one transfer, released in every path out of it.
// They exist only once libcurl is loaded (curlglobal::ensureInitialised), so the deleters can
// call through the loaded library.

#include "core/curlapi.h"

#include <QByteArray>
#include <memory>

namespace curlhandles {

struct EasyDeleter {
    void operator()(CURL* h) const { curlapi::library().api()->easy_cleanup(h); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curlapi::library().api()->mime_free(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curlapi::library().api()->slist_free_all(l); }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

// A string list that keeps its head pointer current as entries are appended.
class Slist {
public:
    // False when libcurl could not copy the entry (out of memory) or is not loaded; the list is
    // then unchanged.
    bool append(const QByteArray& entry) {
        const curlapi::Api* api = curlapi::library().api();
        if (!api)
            return false;
        curl_slist* grown = api->slist_append(m_list.get(), entry.constData());
        if (!grown)
            return false;
        m_list.release();
        m_list.reset(grown);
        return true;
    }
    curl_slist* get() const { return m_list.get(); }
    // Hands the list to an owner that frees it (a MIME part that took it over).
    curl_slist* release() { return m_list.release(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> m_list;
};

} // namespace curlhandles
