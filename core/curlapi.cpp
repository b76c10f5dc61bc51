#include "curlapi.h"

#include <atomic>
#include <dlfcn.h>

namespace curlapi {

namespace {

std::atomic<const char*> g_libraryName{kLibraryName};

QString lastLoaderError() {
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown cause");
}

template <typename Function>
bool find(void* handle, const char* symbol, Function& target, QString& error) {
    dlerror(); // a symbol may be null without an error; only a set error text means "missing"
    void* address = dlsym(handle, symbol);
    if (const char* text = dlerror()) {
        error = QString::fromLocal8Bit(text);
        return false;
    }
    if (!address) {
        error = QStringLiteral("%1 is null").arg(QString::fromLatin1(symbol));
        return false;
    }
    target = reinterpret_cast<Function>(address);
    return true;
}

} // namespace

void Library::Closer::operator()(void* handle) const {
    dlclose(handle);
}

Library::Library(const char* fileName) {
    // RTLD_NOW: a dependency that cannot be resolved fails here, with its name, and not in the
    // middle of a transfer. RTLD_NODELETE: libcurl stays mapped even after this object is gone,
    // because its global state and threads may outlive any one owner.
    std::unique_ptr<void, Closer> handle(dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    const QString prefix =
        QStringLiteral("libcurl (%1) could not be loaded: ").arg(QString::fromLocal8Bit(fileName));
    if (!handle) {
        m_error = prefix + lastLoaderError();
        return;
    }
    Api api;
    QString error;
    void* h = handle.get();
    const bool complete = find(h, "curl_global_init", api.global_init, error) &&
                          find(h, "curl_easy_init", api.easy_init, error) &&
                          find(h, "curl_easy_cleanup", api.easy_cleanup, error) &&
                          find(h, "curl_easy_setopt", api.easy_setopt, error) &&
                          find(h, "curl_easy_perform", api.easy_perform, error) &&
                          find(h, "curl_easy_getinfo", api.easy_getinfo, error) &&
                          find(h, "curl_easy_strerror", api.easy_strerror, error) &&
                          find(h, "curl_slist_append", api.slist_append, error) &&
                          find(h, "curl_slist_free_all", api.slist_free_all, error) &&
                          find(h, "curl_mime_init", api.mime_init, error) &&
                          find(h, "curl_mime_addpart", api.mime_addpart, error) &&
                          find(h, "curl_mime_data", api.mime_data, error) &&
                          find(h, "curl_mime_encoder", api.mime_encoder, error) &&
                          find(h, "curl_mime_headers", api.mime_headers, error) &&
                          find(h, "curl_mime_type", api.mime_type, error) &&
                          find(h, "curl_mime_free", api.mime_free, error);
    if (!complete) {
        m_error = prefix + error;
        return;
    }
    m_api = api;
    m_handle = std::move(handle);
}

Library::~Library() = default;

const Library& library() {
    // Initialised once, by whichever thread comes first; the others wait for it. Never destroyed:
    // a transfer on another thread may still be ending while static objects go away at exit.
    union Kept {
        explicit Kept(const char* fileName) : library(fileName) {}
        ~Kept() {}
        Library library;
    };
    static Kept process(g_libraryName.load());
    return process.library;
}

void setLibraryNameForTesting(const char* fileName) {
    g_libraryName.store(fileName);
}

} // namespace curlapi
