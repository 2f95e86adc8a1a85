/*
 * Fetches a URL over HTTP with curl, under a size limit, a time limit and a cancel check, and
 * turns each kind of failure into an UpdateError. downloadText and downloadFile differ only in the
 * Sink they hand to get(), which runs the transfer. During it, onBody fills the sink and
 * onProgress polls for cancellation; afterwards get() reads the flags left in the sink, then
 * curl's result, then the HTTP status.
 */
#include "update/http_download.hpp"

#include <curl/curl.h>

#include <boost/json/parse.hpp>
#include <cstdio>
#include <memory>
#include <mutex>

#include "update/release_offer.hpp"

namespace orvella::host {

namespace {

// State shared between get() and the curl callbacks for one transfer. Either text or file is set,
// and cancelled must point to a function object, which may be empty.
struct Sink {
  std::uint64_t maxBytes;
  std::uint64_t received = 0;
  bool tooLarge = false;
  std::string* text = nullptr;
  std::FILE* file = nullptr;
  bool writeFailed = false;
  const std::function<bool()>* cancelled = nullptr;
};

size_t onBody(char* data, size_t size, size_t n, void* p) {
  auto* s = static_cast<Sink*>(p);
  size_t len = size * n;
  // The limit is checked before storing, so the sink never holds more than maxBytes. With a limit
  // of 100 and 90 bytes received, a block of 20 is refused whole, while a block of 10 still fits.
  if ((s->received += len) > s->maxBytes) {
    s->tooLarge = true;
    // Returning less than len makes curl abort with a general write error; the flag keeps the real
    // reason for get().
    return 0;
  }
  if (s->text) s->text->append(data, len);
  if (s->file && std::fwrite(data, 1, len, s->file) != len) {
    s->writeFailed = true;
    return 0;
  }
  return len;
}

int onProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* s = static_cast<Sink*>(p);
  // A nonzero result aborts the transfer. An empty function means the download cannot be
  // cancelled.
  return (*s->cancelled) && (*s->cancelled)() ? 1 : 0;
}

// An error body's statusMessage, when the service sent one.
std::string statusMessageOf(const std::string& body) {
  std::error_code ec;
  auto v = boost::json::parse(body, ec);
  if (ec || !v.is_object()) return {};
  const auto* m = v.get_object().if_contains("statusMessage");
  return m && m->is_string() ? std::string(m->get_string()) : std::string();
}

void get(const std::string& url, Sink& sink, const DownloadLimits& limits, const char* what) {
  static std::once_flag once;
  // Global setup must not run twice at once, and downloads may start on several threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
  if (!h) throw UpdateError("the network library could not start");
  std::string errorBody;
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, static_cast<long>(limits.maxTime.count()));
  // Stops early when the server announces too large a size; onBody covers answers that announce
  // none.
  curl_easy_setopt(h.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  // Error answers still deliver their body, which statusMessageOf needs.
  curl_easy_setopt(h.get(), CURLOPT_FAILONERROR, 0L);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(h.get(), CURLOPT_XFERINFODATA, &sink);
  CURLcode rc = curl_easy_perform(h.get());
  long status = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  std::string w = what;
  // The sink's flags come before the general rc test, which would report only a write error for
  // them.
  if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) throw UpdateError("the " + w + " is larger than allowed");
  if (sink.writeFailed) throw UpdateError("the " + w + " could not be saved");
  if (rc == CURLE_OPERATION_TIMEDOUT) throw UpdateError("the " + w + " took too long to download");
  if (rc == CURLE_ABORTED_BY_CALLBACK) throw UpdateError("the " + w + " download was cancelled");
  if (rc != CURLE_OK) throw UpdateError("the " + w + " could not be downloaded: " + curl_easy_strerror(rc));
  if (status < 200 || status > 299) {
    // Only a text sink has the error body in memory; for a file the message gives the status
    // alone. A 404 with a statusMessage of "gone" ends in "answered 404: gone".
    std::string message = sink.text ? statusMessageOf(*sink.text) : std::string();
    throw UpdateError("the " + w + " address answered " + std::to_string(status) + (message.empty() ? "" : ": " + message));
  }
}

}  // namespace

std::string downloadText(const std::string& url, const DownloadLimits& limits, const std::function<bool()>& cancelled) {
  std::string body;
  Sink sink{.maxBytes = limits.maxBytes, .text = &body, .cancelled = &cancelled};
  get(url, sink, limits, "release manifest");
  return body;
}

void downloadFile(const std::string& url, const std::filesystem::path& file, const DownloadLimits& limits,
                  const std::function<bool()>& cancelled) {
  // Opened before the request, so an existing file is emptied even if the server never answers.
  std::unique_ptr<std::FILE, decltype(&std::fclose)> f(std::fopen(file.c_str(), "wb"), &std::fclose);
  if (!f) throw UpdateError("the package could not be saved");
  Sink sink{.maxBytes = limits.maxBytes, .file = f.get(), .cancelled = &cancelled};
  get(url, sink, limits, "package");
  // Buffered bytes may reach the disk only here, so a full disk can first show up at this point;
  // the deleter ignores the result of fclose.
  if (std::fflush(f.get()) != 0) throw UpdateError("the package could not be saved");
}

}  // namespace orvella::host
