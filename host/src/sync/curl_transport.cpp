/*
 * Carries the HTTP traffic of a sync loop over libcurl: short requests on one easy handle, and a
 * long-lived event stream on another that is driven through a multi handle. The easy handles are
 * separate because a stream callback may issue a request while the stream's own transfer is still
 * in progress. Cancellation is a predicate that is asked, not a signal: the progress callback asks
 * it during transfers, and the stream's wait loop asks it after a wake-up. The factory creates the
 * handles and hands them to the transport, which frees them.
 */
#include <curl/curl.h>

#include <climits>
#include <cstdint>
#include <mutex>

#include "sync/sync_transport.hpp"

namespace orvella::host {

namespace {

using Clock = std::chrono::steady_clock;

// Transports are built on the loop threads, so call_once makes one thread run libcurl's global
// set-up while others wait for it to finish.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlTransport final : public SyncTransport {
 public:
  CurlTransport(CURL* plain, CURL* stream, CURLM* multi, std::function<bool()> cancelled)
      : plain_(plain), stream_(stream), multi_(multi), cancelled_(std::move(cancelled)) {}
  ~CurlTransport() override {
    curl_multi_cleanup(multi_);
    curl_easy_cleanup(stream_);
    curl_easy_cleanup(plain_);
  }

  HttpAnswer get(const std::string& url, const std::string& token, std::chrono::milliseconds limit) override {
    HttpAnswer answer;
    // Clears the options of the previous call, whose write target was a local that no longer
    // exists, but keeps open connections for reuse.
    curl_easy_reset(plain_);
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
    setCommonOptions(plain_, url, headers);
    curl_easy_setopt(plain_, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(plain_, CURLOPT_WRITEFUNCTION, &CurlTransport::appendBody);
    curl_easy_setopt(plain_, CURLOPT_WRITEDATA, &answer.body);
    CURLcode rc = curl_easy_perform(plain_);
    curl_slist_free_all(headers);
    // A time limit, a cancel or a network error may leave part of a body behind, so a fresh answer
    // is returned. An HTTP error such as 500 is still CURLE_OK and comes back as answered.
    if (rc != CURLE_OK) return HttpAnswer{};
    curl_easy_getinfo(plain_, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.answered = true;
    return answer;
  }

  // curl_multi_wakeup is the one multi call that is safe from another thread; a wake-up sent while no poll
  // waits is kept for the next one, so an interrupt just before the wait is not lost.
  void interrupt() override { curl_multi_wakeup(multi_); }

  bool stream(const std::string& url, const std::string& token, std::chrono::milliseconds readLimit,
              const StreamCallbacks& callbacks) override {
    // Callbacks run on this thread inside curl_multi_perform, so their shared state can live on
    // this stack frame as long as the handle leaves the multi before the return.
    StreamRun run{this, &callbacks};
    curl_easy_reset(stream_);
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
    headers = curl_slist_append(headers, "Accept: text/event-stream");
    setCommonOptions(stream_, url, headers);
    curl_easy_setopt(stream_, CURLOPT_HEADERFUNCTION, &CurlTransport::onHeader);
    curl_easy_setopt(stream_, CURLOPT_HEADERDATA, &run);
    curl_easy_setopt(stream_, CURLOPT_WRITEFUNCTION, &CurlTransport::onBody);
    curl_easy_setopt(stream_, CURLOPT_WRITEDATA, &run);
    curl_multi_add_handle(multi_, stream_);

    // The read limit counts from the last piece (or from the start). Between pieces the thread sleeps until
    // data, the limit or `interrupt` wakes it: an idle stream costs no wake-ups of its own.
    Clock::time_point lastActivity = Clock::now();
    std::size_t seenPieces = 0;
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) break;
      if (run.dropped || running == 0) break;
      // The clock is read after perform returns, so time spent inside a callback is not taken for
      // silence: a piece at 10 s whose callback takes 5 s restarts the limit at 15 s.
      if (run.pieces != seenPieces) {
        seenPieces = run.pieces;
        lastActivity = Clock::now();
      }
      auto idle = Clock::now() - lastActivity;
      if (idle >= readLimit || cancelled_()) break;
      // Rounded up because a remainder of 0.4 ms would otherwise become a 0 ms wait and spin until
      // the limit is reached.
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(readLimit - idle);
      curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<std::int64_t>(wait.count(), INT_MAX)), nullptr);
    }
    // The handle must be detached before the list is freed: libcurl keeps only a pointer to the
    // header list.
    curl_multi_remove_handle(multi_, stream_);
    curl_slist_free_all(headers);
    // A head that arrived but was not yet handed over (a body-less answer) is still an answer.
    if (!run.opened && run.headComplete) {
      run.opened = true;
      callbacks.onOpen(run.status);
    }
    return run.opened;
  }

 private:
  struct StreamRun {
    CurlTransport* self;
    const StreamCallbacks* callbacks;
    long status = 0;
    bool headComplete = false;
    bool opened = false;
    bool dropped = false;
    std::size_t pieces = 0;
  };

  void setCommonOptions(CURL* h, const std::string& url, curl_slist* headers) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Without this libcurl never calls the progress function, and a running request could not be
    // cancelled.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlTransport::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  }

  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CurlTransport*>(self)->cancelled_() ? 1 : 0;
  }

  static size_t appendBody(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  }

  // libcurl passes one whole header line per call, and the blank line ends a head. Returning 0 for
  // a non-empty line makes libcurl fail the transfer, which is how a refused head drops the
  // connection.
  static size_t onHeader(char* data, size_t size, size_t n, void* p) {
    auto* run = static_cast<StreamRun*>(p);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
      run->headComplete = false;
    } else if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(run->self->stream_, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) {  // interim 1xx heads are followed by the real one
        run->status = status;
        run->headComplete = true;
        run->opened = true;
        if (!run->callbacks->onOpen(status)) {
          run->dropped = true;
          return 0;
        }
      }
    }
    return size * n;
  }

  static size_t onBody(char* data, size_t size, size_t n, void* p) {
    auto* run = static_cast<StreamRun*>(p);
    if (run->dropped) return 0;
    // Counted before the content is looked at, so a ping restarts the read limit as well.
    ++run->pieces;
    if (!run->callbacks->onPiece(std::string_view(data, size * n))) {
      run->dropped = true;
      return 0;
    }
    return size * n;
  }

  CURL* plain_;
  CURL* stream_;
  CURLM* multi_;
  std::function<bool()> cancelled_;
};

}  // namespace

SyncTransportFactory curlTransportFactory() {
  return [](std::function<bool()> cancelled) -> std::unique_ptr<SyncTransport> {
    globalInit();
    CURL* plain = curl_easy_init();
    CURL* stream = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!plain || !stream || !multi) {
      if (multi) curl_multi_cleanup(multi);
      if (stream) curl_easy_cleanup(stream);
      if (plain) curl_easy_cleanup(plain);
      return nullptr;
    }
    return std::make_unique<CurlTransport>(plain, stream, multi, std::move(cancelled));
  };
}

}  // namespace orvella::host
