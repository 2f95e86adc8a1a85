#pragma once
// Outgoing mail: SMTP when configured, otherwise an outbox folder a self-hoster (and the tests) can read.
#include <memory>
#include <string>

#include "domain/mailer.hpp"

namespace orvella::mail {

using Message = domain::MailMessage;
using Mailer = domain::Mailer;

struct MailerOptions {
  std::string outboxDir;
  std::string smtpUrl;  // smtp://host:port or smtps://host:port; empty: use the outbox
  std::string smtpUser;
  std::string smtpPassword;
  std::string from = "Orvella <no-reply@localhost>";
};

std::unique_ptr<domain::Mailer> makeMailer(const MailerOptions& options);

}  // namespace orvella::mail
