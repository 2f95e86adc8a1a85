/*
 * Runs a Chromium process and turns its asynchronous message pipe into blocking calls for several
 * threads. A call registers a slot under a fresh id, writes its command and sleeps; the reader
 * thread fills the slot with that id and wakes the sleepers. The slots and gone_ are guarded by
 * mutex_, while sending_ covers only the writing, so answers can be taken in during a write. Once
 * the reader ends, gone_ stays set: calls still without an answer fail, and so do later ones.
 */
#include "pdf/chromium_browser.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <fstream>
#include <sstream>
#include <iterator>

#include "domain/errors.hpp"
#include "pdf/chromium_pipe.hpp"

namespace orvella::pdf {

namespace {

using domain::DomainError;
namespace fs = std::filesystem;
namespace json = boost::json;

DomainError unavailable503(std::string message) { return {DomainError::Kind::unavailable, std::move(message)}; }

// mkdtemp replaces the X's inside pattern and creates the folder for its owner alone, so the
// returned path is already the final name.
fs::path privateFolder() {
  std::string pattern = (fs::temp_directory_path() / "orvella-pdf-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw unavailable503("PDF rendering is unavailable: no temporary folder");
  return pattern;
}

// Resident pages of one process from /proc/<pid>/stat, when it belongs to the group.
std::uint64_t residentPagesIn(const fs::path& stat, pid_t group) {
  std::ifstream in(stat);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces; the fields after it are: state ppid pgrp ... rss (the 22nd).
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  std::uint64_t rss = 0;
  // A missing or short file leaves rss at 0, and a process of another group returns 0 early. Text
  // that is no number makes stol or stoull throw, which residentBytes() catches.
  for (int i = 1; i <= 22 && fields >> field; ++i) {
    if (i == 3 && std::stol(field) != group) return 0;
    if (i == 22) rss = std::stoull(field);
  }
  return rss;
}

}  // namespace

ChromiumBrowser::ChromiumBrowser(const std::string& binary) : folder_(privateFolder()) {
  std::vector<std::string> args{binary,
                                "--headless",
                                "--no-sandbox",
                                "--disable-gpu",
                                "--disable-background-networking",
                                // Several pages print at once, none of them in front: none may be slowed down.
                                "--disable-background-timer-throttling",
                                "--disable-backgrounding-occluded-windows",
                                "--disable-renderer-backgrounding",
                                "--disable-dev-shm-usage",
                                "--disable-extensions",
                                // No crash handler of its own, which would outlive the process group.
                                "--disable-crash-reporter",
                                "--disable-breakpad",
                                "--no-first-run",
                                "--no-default-browser-check",
                                "--user-data-dir=" + (folder_ / "profile").string(),
                                "about:blank"};
  try {
    pipe_ = std::make_unique<ChromiumPipe>(args, folder_.string());
  } catch (const std::exception&) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
    throw unavailable503("PDF rendering is unavailable: Chromium could not be started");
  }
  // Started in the body, not the initialiser list: readLoop() uses mutex_ and waiting_, which are
  // declared after reader_ and so are built later.
  reader_ = std::thread([this] { readLoop(); });
}

ChromiumBrowser::~ChromiumBrowser() {
  stopping_ = true;
  // Nothing of Chromium's is worth keeping: its profile goes with the folder, so no polite close.
  pipe_->kill();
  // Joined before pipe_ is reset, since the reader still calls into it. With stopping_ set, the
  // reader leaves once its current receive returns, and that is given a deadline of 250 ms.
  reader_.join();
  pipe_.reset();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void ChromiumBrowser::readLoop() {
  while (!stopping_) {
    auto text = pipe_->receive(Clock::now() + std::chrono::milliseconds(250));
    if (!text) {
      if (pipe_->closed()) break;
      continue;
    }
    boost::system::error_code ec;
    auto message = json::parse(*text, ec);
    if (ec || !message.is_object()) continue;
    const auto* id = message.as_object().if_contains("id");
    if (!id || !id->is_int64()) continue;  // an event
    std::lock_guard lock(mutex_);
    if (auto it = waiting_.find(id->as_int64()); it != waiting_.end()) {
      it->second = std::move(message.as_object());
      // One condition variable serves all callers, so all are woken and each checks its own slot.
      answered_.notify_all();
    }
  }
  // Both ways out of the loop lead here, so callers still waiting need not sleep until their
  // deadline.
  std::lock_guard lock(mutex_);
  gone_ = true;
  answered_.notify_all();
}

json::object ChromiumBrowser::call(const std::string& method, json::object params, const std::string& session,
                                   Clock::time_point deadline, const std::string& timeoutMessage) {
  // The dereference holds because send() returns none only when errorIsNone is true; here an error
  // answer throws instead.
  return *send(method, std::move(params), session, deadline, timeoutMessage, false);
}

std::optional<json::object> ChromiumBrowser::ask(const std::string& method, json::object params,
                                                 const std::string& session, Clock::time_point deadline,
                                                 const std::string& timeoutMessage) {
  return send(method, std::move(params), session, deadline, timeoutMessage, true);
}

std::optional<json::object> ChromiumBrowser::send(const std::string& method, json::object params,
                                                  const std::string& session, Clock::time_point deadline,
                                                  const std::string& timeoutMessage, bool errorIsNone) {
  auto ended = [] { return unavailable503("PDF rendering failed: Chromium ended unexpectedly"); };
  auto id = ++lastId_;
  {
    std::lock_guard lock(mutex_);
    if (gone_) throw ended();
    // Registered before the command is written: readLoop() drops an answer whose id is not in
    // waiting_, and a quick one could arrive before this thread goes on.
    waiting_.emplace(id, std::nullopt);
  }
  // Whichever way this call ends, a late answer to it finds nobody and is dropped.
  struct Forget {
    ChromiumBrowser& b;
    std::int64_t id;
    ~Forget() {
      std::lock_guard lock(b.mutex_);
      b.waiting_.erase(id);
    }
  } forget{*this, id};

  json::object message{{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  {
    std::lock_guard lock(sending_);
    if (!pipe_->send(json::serialize(message), deadline)) {
      if (pipe_->closed()) throw ended();
      throw unavailable503(timeoutMessage);
    }
  }
  // Declared after forget and so destroyed first: on a throw below, the mutex is released before
  // ~Forget() locks it again.
  std::unique_lock lock(mutex_);
  // std::map keeps this reference valid while other calls insert and erase their own ids during
  // the wait.
  auto& slot = waiting_.at(id);
  answered_.wait_until(lock, deadline, [&] { return gone_ || slot.has_value(); });
  // The slot is tested before gone_, so an answer that came in just before Chromium ended still
  // counts.
  if (!slot) {
    if (gone_) throw ended();
    throw unavailable503(timeoutMessage);
  }
  json::object reply = std::move(*slot);
  lock.unlock();
  if (const auto* error = reply.if_contains("error")) {
    // Only an error answer becomes none; a passed deadline or an ended Chromium throws for ask()
    // as well.
    if (errorIsNone) return std::nullopt;
    std::string what = "PDF rendering failed: Chromium refused " + method;
    if (const auto* m = error->is_object() ? error->as_object().if_contains("message") : nullptr; m && m->is_string())
      what += " (" + std::string(m->as_string()) + ")";
    throw unavailable503(what);
  }
  const auto* result = reply.if_contains("result");
  return result && result->is_object() ? result->as_object() : json::object{};
}

bool ChromiumBrowser::alive() {
  {
    std::lock_guard lock(mutex_);
    if (gone_) return false;
  }
  // The reader may not have noticed the end yet, so the process itself is asked too. The two locks
  // are taken in turn, not nested.
  std::lock_guard lock(processMutex_);
  return !pipe_->exited();
}

pid_t ChromiumBrowser::pid() const { return pipe_->pid(); }

std::uint64_t ChromiumBrowser::residentBytes() const {
  static const long pageSize = ::sysconf(_SC_PAGESIZE);
  std::uint64_t pages = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const auto name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    try {
      // Memory shared between processes counts once for each of them, so the sum can exceed what
      // the group really takes. With 4096-byte pages, counts of 1000 and 500 give 6144000 bytes.
      pages += residentPagesIn(e.path() / "stat", pipe_->pid());
    } catch (const std::exception&) {
      // a process that ended while being read
    }
  }
  return pages * static_cast<std::uint64_t>(pageSize);
}

}  // namespace orvella::pdf
