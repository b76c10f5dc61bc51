#pragma once

// Owning handles for the libcurl objects of one transfer, released in every path out of it.

#include <QByteArray>
#include <curl/curl.h>
#include <memory>

namespace curlhandles {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

// A string list that keeps its head pointer current as entries are appended.
class Slist {
public:
    // False when libcurl could not copy the entry (out of memory); the list is then unchanged.
    bool append(const QByteArray& entry) {
        curl_slist* grown = curl_slist_append(m_list.get(), entry.constData());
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
