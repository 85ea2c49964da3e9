// libcurl is loaded on its first use, not at the start of every launcher process: most runs of
// the command line and every watcher never download anything, and the library with its own
// dependencies costs about as much start-up time as the rest of the launcher. The functions the
// transport calls are defined here with libcurl's own declarations and forward to the library.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

struct CurlApi {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    CURLU* (*url)() = nullptr;
    void (*urlCleanup)(CURLU*) = nullptr;
    CURLUcode (*urlSet)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
};

template <typename F>
void Bind(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
}

CurlApi Load() {
    CurlApi api;
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return api;  // every call then fails as libcurl's own would
    Bind(library, "curl_global_init", api.globalInit);
    Bind(library, "curl_easy_init", api.easyInit);
    Bind(library, "curl_easy_cleanup", api.easyCleanup);
    Bind(library, "curl_easy_perform", api.easyPerform);
    Bind(library, "curl_easy_setopt", api.easySetopt);
    Bind(library, "curl_easy_getinfo", api.easyGetinfo);
    Bind(library, "curl_slist_append", api.slistAppend);
    Bind(library, "curl_slist_free_all", api.slistFreeAll);
    Bind(library, "curl_url", api.url);
    Bind(library, "curl_url_cleanup", api.urlCleanup);
    Bind(library, "curl_url_set", api.urlSet);
    return api;
}

const CurlApi& Api() {
    static const CurlApi api = Load();  // once, on the first call from any thread
    return api;
}

}  // namespace

extern "C" {

// The signatures below are libcurl's own, so the variadic calls read their arguments after an
// enumeration as libcurl does; an enumeration of int's size travels as an int on every ABI we
// build for.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

CURLcode curl_global_init(long flags) {
    return Api().globalInit ? Api().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() { return Api().easyInit ? Api().easyInit() : nullptr; }

void curl_easy_cleanup(CURL* curl) {
    if (Api().easyCleanup) Api().easyCleanup(curl);
}

CURLcode curl_easy_perform(CURL* curl) {
    return Api().easyPerform ? Api().easyPerform(curl) : CURLE_FAILED_INIT;
}

// The option's number tells the type of its one argument, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    if (!Api().easySetopt) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        const long value = va_arg(args, long);
        result = Api().easySetopt(curl, option, value);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        const curl_off_t value = va_arg(args, curl_off_t);
        result = Api().easySetopt(curl, option, value);
    } else {
        // Object, function and blob pointers all travel as one pointer.
        void* value = va_arg(args, void*);
        result = Api().easySetopt(curl, option, value);
    }
    va_end(args);
    return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    if (!Api().easyGetinfo) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return Api().easyGetinfo(curl, info, out);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return Api().slistAppend ? Api().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (Api().slistFreeAll) Api().slistFreeAll(list);
}

CURLU* curl_url() { return Api().url ? Api().url() : nullptr; }

void curl_url_cleanup(CURLU* url) {
    if (Api().urlCleanup) Api().urlCleanup(url);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
    return Api().urlSet ? Api().urlSet(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
