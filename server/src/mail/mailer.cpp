/*
 * Renders plain text mails and either writes each to a folder or queues it for a worker thread
 * that sends it through libcurl. makeMailer() picks the way by whether an SMTP URL is set. Both
 * ways share render() and count each mail as sent or failed. Failed writes and deliveries are
 * logged, not reported to the caller of send().
 */
#include "mail/mailer.hpp"

#include <curl/curl.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/log.hpp"
#include "util/metrics.hpp"

namespace orvella::mail {

namespace {

// Header values come from user input (names, addresses): a line break there would forge headers.
std::string oneLine(std::string s) {
  // Each break becomes one space, so "a\r\nBcc: b" stays a single header value, "a  Bcc: b".
  for (auto& ch : s)
    if (ch == '\r' || ch == '\n') ch = ' ';
  return s;
}

std::string render(const Message& m, const std::string& from) {
  std::string out;
  out += "From: " + oneLine(from) + "\r\n";
  out += "To: " + oneLine(m.to) + "\r\n";
  out += "Subject: " + oneLine(m.subject) + "\r\n";
  out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  std::string body = m.text;
  std::string normalised;
  for (std::size_t i = 0; i < body.size(); ++i) {
    // SMTP lines end in CRLF. Only a bare '\n' gains a '\r': "a\nb\r\nc" becomes "a\r\nb\r\nc".
    // The i == 0 test keeps body[i - 1] in range.
    if (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')) normalised += '\r';
    normalised += body[i];
  }
  out += normalised;
  // An empty text needs nothing here, as the blank line after the headers already ends in CRLF.
  if (out.size() < 2 || out.substr(out.size() - 2) != "\r\n") out += "\r\n";
  return out;
}

class OutboxMailer final : public Mailer {
 public:
  OutboxMailer(std::string dir, std::string from) : dir_(std::move(dir)), from_(std::move(from)) {
    std::filesystem::create_directories(dir_);
  }
  void send(const Message& m) override {
    try {
      auto name = std::to_string(nowMs()) + "-" + crypto::randomToken(6) + ".eml";
      auto path = std::filesystem::path(dir_) / name;
      // Written under a temporary name and renamed once the stream is closed, so a reader looking
      // for .eml files does not meet a half-written one. Staying in the same folder keeps the
      // rename within one filesystem.
      auto tmp = path;
      tmp += ".tmp";
      {
        std::ofstream f(tmp, std::ios::binary);
        f << render(m, from_);
        if (!f) throw std::runtime_error("write failed");
      }
      std::filesystem::rename(tmp, path);
      // The message holds a secret link, so the log names the file rather than printing the link.
      log::info("mail to " + oneLine(m.to) + " (\"" + oneLine(m.subject) + "\") written to " + path.string() +
                " because no SMTP server is configured");
      metrics::instruments().mailsSent.add();
    } catch (const std::exception& e) {
      metrics::instruments().mailsFailed.add();
      log::error(std::string("could not write mail to the outbox: ") + e.what());
    }
  }

 private:
  std::string dir_;
  std::string from_;
};

// Delivers on its own thread so a slow SMTP server never holds up a request.
class SmtpMailer final : public Mailer {
 public:
  explicit SmtpMailer(MailerOptions o) : opt_(std::move(o)), worker_([this] { loop(); }) {}
  // Waits for the queue to drain, since loop() returns only when it is empty. An undeliverable
  // mail can hold this up for about 102 s: three tries of up to 30 s, plus pauses of 2, 4 and 6 s.
  ~SmtpMailer() override {
    {
      // done_ changes under the mutex; otherwise the worker could test it, miss the notification
      // and then sleep for good.
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    worker_.join();
  }
  void send(const Message& m) override {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(m);
    }
    cv_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      Message m;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return done_ || !queue_.empty(); });
        // An empty queue here means done_ is set; mails still queued at shutdown are delivered
        // first.
        if (queue_.empty()) return;
        m = std::move(queue_.front());
        queue_.pop_front();
      }
      // From here the lock is released, so send() can queue more while a delivery is slow.
      bool sent = false;
      for (int attempt = 1; attempt <= 3 && !sent; ++attempt) {
        std::string err = deliver(m);
        sent = err.empty();
        if (sent) break;
        log::warn("SMTP delivery to " + oneLine(m.to) + " failed (attempt " + std::to_string(attempt) + "): " + err);
        std::this_thread::sleep_for(std::chrono::seconds(2 * attempt));
      }
      (sent ? metrics::instruments().mailsSent : metrics::instruments().mailsFailed).add();
    }
  }

  // "Orvella <no-reply@localhost>" gives "no-reply@localhost"; text without a bracket pair comes
  // back whole.
  static std::string addressOf(std::string_view from) {
    auto lt = from.find('<');
    auto gt = from.find('>');
    if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt) from = from.substr(lt + 1, gt - lt - 1);
    return std::string(from);
  }

  // Makes one attempt and returns the error text, empty on success. Each attempt renders the mail
  // again and starts at offset 0.
  std::string deliver(const Message& m) {
    std::string payload = render(m, opt_.from);
    std::size_t offset = 0;
    CURL* curl = curl_easy_init();
    if (!curl) return "curl init failed";
    struct curl_slist* rcpt = curl_slist_append(nullptr, ("<" + oneLine(m.to) + ">").c_str());
    std::string mailFrom = "<" + addressOf(opt_.from) + ">";
    curl_easy_setopt(curl, CURLOPT_URL, opt_.smtpUrl.c_str());
    if (!opt_.smtpUser.empty()) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, opt_.smtpUser.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, opt_.smtpPassword.c_str());
    }
    if (opt_.smtpUrl.rfind("smtps://", 0) != 0) curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for timeouts, which does not suit a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, this);
    struct Reader {
      static size_t read(char* buf, size_t size, size_t n, void* userp) {
        auto* ctx = static_cast<std::pair<std::string*, std::size_t*>*>(userp);
        std::size_t left = ctx->first->size() - *ctx->second;
        // Hands out the payload piece by piece: 100 bytes with a 64-byte buffer give 64, then 36,
        // then 0, which tells libcurl the mail is complete.
        std::size_t take = std::min(left, size * n);
        std::memcpy(buf, ctx->first->data() + *ctx->second, take);
        *ctx->second += take;
        return take;
      }
    };
    std::pair<std::string*, std::size_t*> ctx{&payload, &offset};
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Reader::read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &ctx);
    CURLcode rc = curl_easy_perform(curl);
    // libcurl does not copy the recipient list, so it must outlive the transfer.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK ? std::string{} : std::string(curl_easy_strerror(rc));
  }

  MailerOptions opt_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Message> queue_;
  bool done_ = false;
  // Must stay the last member: members are initialised in declaration order, and the thread starts
  // using the ones above at once.
  std::thread worker_;
};

}  // namespace

std::unique_ptr<domain::Mailer> makeMailer(const MailerOptions& options) {
  if (options.smtpUrl.empty()) return std::make_unique<OutboxMailer>(options.outboxDir, options.from);
  return std::make_unique<SmtpMailer>(options);
}

}  // namespace orvella::mail
